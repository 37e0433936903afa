#include "platform/dialogs/OpenDialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>

#include "platform/dialogs/FileDialogSize.h"
#include "platform/dialogs/PicturePreview.h"

namespace orvalo {

namespace {

// The file the dialog would open if it were accepted now, when that is one existing
// file: the selected one, else the one the typed name names.
QString FileToOpen(const QFileDialog& dialog) {
  const QStringList files = dialog.selectedFiles();
  return files.size() == 1 && QFileInfo(files.first()).isFile() ? files.first() : QString();
}

// Keeps the preview on the file that would be opened: after a change of the current
// file, the typed name, the filter or the folder.
void FollowWithPreview(QFileDialog& dialog, PicturePreview* preview) {
  const auto refresh = [preview] { preview->Refresh(); };
  QObject::connect(&dialog, &QFileDialog::currentChanged, preview, refresh);
  QObject::connect(&dialog, &QFileDialog::filterSelected, preview, refresh);
  QObject::connect(&dialog, &QFileDialog::directoryEntered, preview, refresh);
  if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    QObject::connect(edit, &QLineEdit::textChanged, preview, refresh);
  }
}

}  // namespace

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
                                                : QDir::currentPath();

  if (answerer != nullptr) {
    const std::optional<QString> answer = answerer->AnswerOpenFile(request);
    if (!answer) {
      return false;
    }
    FileName = *answer;
    if (!FileName.isEmpty()) {
      lastFolder_ = QFileInfo(FileName).absolutePath();
    }
    return true;
  }

  QFileDialog dialog(parent, QStringLiteral("Open"), request.initialDir);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Patterns match whatever the letter case, so a camera's IMG_0001.JPG is listed.
  dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
  dialog.setNameFilters(request.nameFilters);
  dialog.selectNameFilter(request.selectedNameFilter);
  if (kind_ == OpenDialogKind::PicturePreview) {
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
      auto* preview = new PicturePreview([&dialog] { return FileToOpen(dialog); }, &dialog);
      grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
      FollowWithPreview(dialog, preview);
    }
  }
  SizeToShowEveryColumn(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return false;
  }
  FileName = dialog.selectedFiles().first();
  lastFolder_ = QFileInfo(FileName).absolutePath();
  return true;
}

}  // namespace orvalo
