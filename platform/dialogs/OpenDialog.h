#pragma once

#include <QStandardPaths>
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

// The folder a file dialog opens in first: the user's own folder of that kind as
// the desktop's user folders name it (Pictures, Music), when it exists; else the
// home folder.
QString StartFolder(QStandardPaths::StandardLocation location);

// A list entry that stands for a folder: its absolute path, cleaned, with one
// trailing "/", so that the list and the settings file tell it from a file.
QString FolderEntry(const QString& path);

// A file-open dialog: shows the filter's entries (the first selected), lists the
// files whose names match the selected entry's patterns in any letter case, and
// lets the user confirm one or several existing files, one folder, or several
// files and folders together.
class TOpenDialog {
 public:
  explicit TOpenDialog(OpenDialogKind kind = OpenDialogKind::Plain) : kind_(kind) {}
  virtual ~TOpenDialog() = default;

  QString Filter;
  // The folder shown first; empty: the folder of the entry this dialog confirmed
  // last in this run, else StartFolder(StartLocation).
  QString InitialDir;
  QStandardPaths::StandardLocation StartLocation = QStandardPaths::HomeLocation;
  // After Execute returns true: every confirmed entry in the order the user chose
  // them, a file as its full path as the dialog gave it, a folder as FolderEntry.
  QStringList Files;
  // After Execute returns true: the first of Files (empty when there is none).
  QString FileName;

  // Shows the dialog modally; true when the user confirmed files or a folder. The
  // keyboard then goes back to the control that had it. Given an answerer, it is
  // asked instead and nothing shows.
  bool Execute(QWidget* parent = nullptr, DialogAnswerer* answerer = nullptr);

  OpenDialogKind Kind() const { return kind_; }

 private:
  void Confirmed(const QStringList& entries);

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
