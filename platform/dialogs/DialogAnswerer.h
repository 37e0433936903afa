#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/dialogs/MessageDlg.h"

namespace orvalo {

// What a message box would have shown.
struct MessageRequest {
  QString text;
  MsgDlgType kind = MsgDlgType::mtInformation;
  MsgDlgButtons buttons = MsgDlgBtn::mbOK;
};

// Whether a file-open dialog previews the picture selected in it.
enum class OpenDialogKind { Plain, PicturePreview };

// What a file-open dialog would have offered.
struct OpenFileRequest {
  OpenDialogKind kind = OpenDialogKind::Plain;
  // The filter as the dialog's owner wrote it, and as the Qt name filters built from it.
  QString filter;
  QStringList nameFilters;
  QString selectedNameFilter;
  QString initialDir;
};

// Answers message boxes and file-open dialogs in place of a person, so that no
// test waits for one. Given to MessageDlg and TOpenDialog::Execute, it is asked
// instead of showing anything.
class DialogAnswerer {
 public:
  virtual ~DialogAnswerer() = default;
  virtual ModalResult AnswerMessage(const MessageRequest& request) = 0;
  // The confirmed entries in the order chosen, as TOpenDialog::Files holds them, or
  // nullopt for a cancelled dialog.
  virtual std::optional<QStringList> AnswerOpenFile(const OpenFileRequest& request) = 0;
};

}  // namespace orvalo
