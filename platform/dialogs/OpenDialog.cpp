#include "platform/dialogs/OpenDialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <exception>

#include "platform/picture/Picture.h"

namespace orvalo {

namespace {

constexpr int kPreviewPx = 160;

// The preview beside the file list: the selected picture scaled into a square,
// with its size in pixels below it, or "(None)".
class PicturePreview final : public QWidget {
 public:
  explicit PicturePreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("picturePreview"));
    image_ = new QLabel(this);
    image_->setObjectName(QStringLiteral("previewImage"));
    image_->setFixedSize(kPreviewPx, kPreviewPx);
    image_->setAlignment(Qt::AlignCenter);
    image_->setFrameShape(QFrame::StyledPanel);
    size_ = new QLabel(this);
    size_->setObjectName(QStringLiteral("previewSize"));
    size_->setAlignment(Qt::AlignCenter);
    auto* column = new QVBoxLayout(this);
    column->addWidget(image_);
    column->addWidget(size_);
    column->addStretch();
    Show(QString());
  }

  void Show(const QString& path) {
    image_->clear();
    const QFileInfo info(path);
    if (!path.isEmpty() && info.isFile()) {
      try {
        TPicture picture;
        picture.LoadFromFile(QFile::encodeName(path).toStdString());
        if (!picture.Image().isNull()) {
          const QPixmap pixmap = QPixmap::fromImage(picture.Image());
          image_->setPixmap(pixmap.width() > kPreviewPx || pixmap.height() > kPreviewPx
                                ? pixmap.scaled(kPreviewPx, kPreviewPx, Qt::KeepAspectRatio,
                                                Qt::SmoothTransformation)
                                : pixmap);
          size_->setText(QStringLiteral("(%1x%2)").arg(picture.Width()).arg(picture.Height()));
          return;
        }
      } catch (const std::exception&) {
        // A file the readers refuse has no preview; the dialog goes on.
      }
    }
    image_->setText(QStringLiteral("(None)"));
    size_->clear();
  }

 private:
  QLabel* image_;
  QLabel* size_;
};

QString& LastFolder() {
  static QString folder;
  return folder;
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
  request.initialDir = !InitialDir.isEmpty()     ? InitialDir
                       : !LastFolder().isEmpty() ? LastFolder()
                                                 : QDir::currentPath();

  if (answerer != nullptr) {
    const std::optional<QString> answer = answerer->AnswerOpenFile(request);
    if (!answer) {
      return false;
    }
    FileName = *answer;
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
      auto* preview = new PicturePreview(&dialog);
      grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
      QObject::connect(&dialog, &QFileDialog::currentChanged, preview,
                       [preview](const QString& path) { preview->Show(path); });
    }
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return false;
  }
  FileName = dialog.selectedFiles().first();
  LastFolder() = QFileInfo(FileName).absolutePath();
  return true;
}

}  // namespace orvalo
