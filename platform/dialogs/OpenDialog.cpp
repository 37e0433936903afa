#include "platform/dialogs/OpenDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "platform/app/ModalFocus.h"
#include "platform/dialogs/FileDialogSize.h"
#include "platform/dialogs/PicturePreview.h"

namespace orvalo {

namespace {

// The file the preview shows: of the existing files the dialog would open if it
// were accepted now (those selected, else those the typed names name), the one the
// user last moved to (`current`), else the last of them.
QString FileToPreview(const QFileDialog& dialog, const QString& current) {
  QStringList files;
  for (const QString& file : dialog.selectedFiles()) {
    if (QFileInfo(file).isFile()) {
      files.append(QFileInfo(file).absoluteFilePath());
    }
  }
  const QString moved = current.isEmpty() ? QString() : QFileInfo(current).absoluteFilePath();
  return files.contains(moved) ? moved : files.value(files.size() - 1);
}

// Adds a preview to the dialog's grid and keeps it on the file that would be opened:
// after a change of the current file, the typed name, the filter or the folder.
void AddPreview(QFileDialog& dialog, QGridLayout& grid) {
  auto current = std::make_shared<QString>();
  auto* preview =
      new PicturePreview([&dialog, current] { return FileToPreview(dialog, *current); }, &dialog);
  grid.addWidget(preview, 0, grid.columnCount(), grid.rowCount(), 1);
  preview->setAccessibleName(QStringLiteral("Picture preview"));
  const auto refresh = [preview] { preview->Refresh(); };
  QObject::connect(&dialog, &QFileDialog::currentChanged, preview,
                   [current, refresh](const QString& path) {
                     *current = path;
                     refresh();
                   });
  QObject::connect(&dialog, &QFileDialog::filterSelected, preview, refresh);
  QObject::connect(&dialog, &QFileDialog::directoryEntered, preview, refresh);
  if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    QObject::connect(edit, &QLineEdit::textChanged, preview, refresh);
  }
}

// The entries a selection of several files and folders stands for, in the order
// chosen, each folder as FolderEntry; empty unless several are selected or typed,
// one of them a folder, and all of them exist.
QStringList MixedSelection(const QFileDialog& dialog) {
  const QStringList selected = dialog.selectedFiles();
  if (selected.size() < 2) {
    return {};
  }
  QStringList entries;
  bool anyFolder = false;
  for (const QString& path : selected) {
    const QFileInfo info(path);
    if (!info.exists()) {
      return {};
    }
    anyFolder = anyFolder || info.isDir();
    entries << (info.isDir() ? FolderEntry(path) : path);
  }
  return anyFolder ? entries : QStringList();
}

// The entries the dialog's folder button chooses: a mixed selection as it stands,
// else the one folder selected or typed, else the folder shown.
QStringList FoldersToChoose(const QFileDialog& dialog) {
  if (QStringList mixed = MixedSelection(dialog); !mixed.isEmpty()) {
    return mixed;
  }
  const QStringList selected = dialog.selectedFiles();
  if (selected.size() == 1 && QFileInfo(selected.first()).isDir()) {
    return {FolderEntry(selected.first())};
  }
  return {FolderEntry(dialog.directory().absolutePath())};
}

// A file dialog that confirms a selection of files and folders together on Open:
// the plain one would open the first folder of it and drop the rest. One folder
// alone still opens, as the user expects of Open.
class EntryFileDialog final : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  // The entries confirmed past the plain dialog's own accept; empty when it
  // confirmed files itself (selectedFiles then).
  QStringList chosen;

  void accept() override {
    if (QStringList mixed = MixedSelection(*this); !mixed.isEmpty()) {
      chosen = mixed;
      done(QDialog::Accepted);
      return;
    }
    QFileDialog::accept();
  }
};

// A button beside Open that confirms a folder: a file dialog that takes files
// otherwise opens a folder on Open instead of confirming it. It sets `chosen`.
void OfferFolderChoice(QFileDialog& dialog, QStringList& chosen) {
  auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  if (buttons == nullptr) {
    return;
  }
  QPushButton* folder =
      buttons->addButton(QStringLiteral("Choose &Folder"), QDialogButtonBox::ActionRole);
  folder->setObjectName(QStringLiteral("chooseFolderButton"));
  folder->setToolTip(
      QStringLiteral("Lists the selected folder, or the folder shown, with every "
                     "file below it"));
  QObject::connect(folder, &QPushButton::clicked, &dialog, [&dialog, &chosen] {
    chosen = FoldersToChoose(dialog);
    // Past the file dialog's own accept, which would open the folder.
    dialog.QDialog::done(QDialog::Accepted);
  });
}

}  // namespace

QString StartFolder(QStandardPaths::StandardLocation location) {
  const QString folder = QStandardPaths::writableLocation(location);
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

QString FolderEntry(const QString& path) {
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  return absolute.endsWith(QLatin1Char('/')) ? absolute : absolute + QLatin1Char('/');
}

QStringList NameFiltersFromFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList result;
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    const QString& description = parts[i];
    QStringList patterns;
    if (i + 1 < parts.size()) {
      for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        patterns << pattern.trimmed();
      }
    }
    if (patterns.isEmpty()) {
      patterns << QStringLiteral("*");
    }
    result << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                  QLatin1Char(')');
  }
  return result;
}

bool TOpenDialog::Execute(QWidget* parent, DialogAnswerer* answerer) {
  OpenFileRequest request;
  request.kind = kind_;
  request.filter = Filter;
  request.nameFilters = NameFiltersFromFilter(Filter);
  request.selectedNameFilter = request.nameFilters.value(0);
  request.initialDir = !InitialDir.isEmpty()    ? InitialDir
                       : !lastFolder_.isEmpty() ? lastFolder_
                                                : StartFolder(StartLocation);

  if (answerer != nullptr) {
    const std::optional<QStringList> answer = answerer->AnswerOpenFile(request);
    if (!answer) {
      return false;
    }
    Confirmed(*answer);
    return true;
  }

  const ModalFocusReturn focusReturn;
  EntryFileDialog dialog(parent, QStringLiteral("Open"), request.initialDir);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Patterns match whatever the letter case, so a camera's IMG_0001.JPG is listed.
  dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
  dialog.setNameFilters(request.nameFilters);
  dialog.selectNameFilter(request.selectedNameFilter);
  if (kind_ == OpenDialogKind::PicturePreview) {
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
      AddPreview(dialog, *grid);
    }
  }
  OfferFolderChoice(dialog, dialog.chosen);
  SizeToShowEveryColumn(dialog);
  focusReturn.Own(dialog);
  if (dialog.exec() != QDialog::Accepted) {
    return false;
  }
  const QStringList entries = !dialog.chosen.isEmpty() ? dialog.chosen : dialog.selectedFiles();
  if (entries.isEmpty()) {
    return false;
  }
  Confirmed(entries);
  return true;
}

void TOpenDialog::Confirmed(const QStringList& entries) {
  Files = entries;
  FileName = Files.value(0);
  if (!FileName.isEmpty()) {
    // A folder entry's own folder is where it was chosen.
    QString last = FileName;
    while (last.size() > 1 && last.endsWith(QLatin1Char('/'))) {
      last.chop(1);
    }
    lastFolder_ = QFileInfo(last).absolutePath();
  }
}

}  // namespace orvalo
