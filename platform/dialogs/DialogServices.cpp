#include "platform/dialogs/DialogServices.h"

#include "platform/shell/Shell.h"

namespace orvalo {

DialogServices SystemDialogServices() {
  // The finished text ends as ErrorBoxText leaves it, so the box shows it unchanged.
  return {std::make_shared<QtScreen>(), nullptr, &ShowErrorBox, &OpenUrl};
}

}  // namespace orvalo
