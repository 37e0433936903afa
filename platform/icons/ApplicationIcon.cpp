#include "platform/icons/ApplicationIcon.h"

#include <QString>

// The resources live in a static library, whose registration is linked in only
// when something refers to it; this is that reference. It must stand outside any
// namespace.
static void InitialiseIconResources() {
  Q_INIT_RESOURCE(orvalo);
}

namespace orvalo {

QIcon ApplicationIcon() {
  static const bool registered = (InitialiseIconResources(), true);
  static_cast<void>(registered);
  QIcon icon;
  icon.addFile(QStringLiteral(":/icons/orvalo-32.png"), QSize(32, 32));
  icon.addFile(QStringLiteral(":/icons/orvalo-16.png"), QSize(16, 16));
  return icon;
}

}  // namespace orvalo
