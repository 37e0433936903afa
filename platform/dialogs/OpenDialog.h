#pragma once

#include <QString>
#include <QStringList>

#include "platform/dialogs/DialogAnswerer.h"

class QWidget;

namespace orvalo {

// A filter in the windows' own notation, "description|patterns|...", with ";"
// between the patterns of one entry, as Qt name filters: the description, then the
// entry's patterns in brackets. The dialogs hide the bracketed part, so each entry
// reads as its description. A malformed entry (no pattern) is listed with "*".
QStringList NameFiltersFromFilter(const QString& filter);

// A file-open dialog: shows the filter's entries (the first selected), lists the
// files whose names match the selected entry's patterns in any letter case, and
// lets the user confirm one existing file.
class TOpenDialog {
 public:
  explicit TOpenDialog(OpenDialogKind kind = OpenDialogKind::Plain) : kind_(kind) {}
  virtual ~TOpenDialog() = default;

  QString Filter;
  // The folder shown first; empty: the folder of the file this dialog confirmed last
  // in this run, else the working folder.
  QString InitialDir;
  // After Execute returns true: the confirmed file's full path, as the dialog gave it.
  QString FileName;

  // Shows the dialog modally; true when the user confirmed a file. Given an
  // answerer, it is asked instead and nothing shows.
  bool Execute(QWidget* parent = nullptr, DialogAnswerer* answerer = nullptr);

  OpenDialogKind Kind() const { return kind_; }

 private:
  OpenDialogKind kind_;
  QString lastFolder_;
};

// The file-open dialog that previews the picture selected in it, decoded by the
// slide show's own readers, so that what it shows is what the show can show.
class TOpenPictureDialog final : public TOpenDialog {
 public:
  TOpenPictureDialog() : TOpenDialog(OpenDialogKind::PicturePreview) {}
};

}  // namespace orvalo
