/*
 * Shows a small picture of the file a dialog would open, loaded off the GUI thread. A refresh asks
 * for the file on a later turn of the event loop and hands a changed path to the loader, whose
 * worker queues the picture back for the labels. Loader and worker share a block of state through
 * shared pointers, so a load may outlast the loader. A lock guards what changes in that block;
 * request numbers are compared on the loader's own thread.
 */
#include "platform/dialogs/PicturePreview.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/picture/Picture.h"

namespace orvalo {

PreviewPicture LoadPreview(const QString& path, int sidePx) {
  PreviewPicture preview;
  preview.path = path;
  // The result still carries the path; its null image is what tells the widget there is nothing to
  // show.
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    return preview;
  }
  try {
    QSize size;
    const QImage image = LoadPreviewPicture(QFile::encodeName(path).toStdString(), sidePx, &size);
    if (!image.isNull()) {
      // Only ever shrinks: with a side of 160, an image of 400 by 300 becomes 160 by 120, and one
      // of 100 by 80 stays as it is.
      preview.image =
          image.width() > sidePx || image.height() > sidePx
              ? image.scaled(sidePx, sidePx, Qt::KeepAspectRatio, Qt::SmoothTransformation)
              : image;
      preview.size = size;
    }
  } catch (const std::exception&) {
    // A file the readers refuse has no preview.
  }
  return preview;
}

// What the loader and its worker share. The worker reaches the loader only through
// `owner`, under the lock, and the loader clears it under the lock as it goes.
struct PreviewLoader::Shared {
  std::mutex mutex;
  PreviewLoader* owner = nullptr;
  // Set before a worker can start and not changed afterwards, so the worker calls it without the
  // lock.
  LoadFunction load;
  // Set and cleared under the lock, together with the look at `waiting`: a request either finds a
  // worker that will still pick it up, or starts a new one.
  bool running = false;
  std::optional<std::pair<QString, quint64>> waiting;
};

PreviewLoader::PreviewLoader(LoadFunction load, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
  shared_->owner = this;
  shared_->load = std::move(load);
}

PreviewLoader::~PreviewLoader() {
  const std::lock_guard lock(shared_->mutex);
  // Waits at most for a worker that is posting its result, since loads run outside the lock.
  shared_->owner = nullptr;
  shared_->waiting.reset();
}

void PreviewLoader::Request(const QString& path) {
  const quint64 request = ++newest_;
  {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->running) {
      // With request 1 loading, requests 2 and 3 leave only 3 waiting: 2 is never loaded, and the
      // picture of 1 is dropped in Deliver.
      shared_->waiting.emplace(path, request);
      return;
    }
    shared_->running = true;
  }
  // The task holds its own share of the state and no pointer to this loader, which may be gone
  // before the load ends.
  QThreadPool::globalInstance()->start(
      [shared = shared_, path, request] { Work(shared, path, request); });
}

void PreviewLoader::Work(const std::shared_ptr<Shared>& shared, QString path, quint64 request) {
  for (;;) {
    PreviewPicture picture = shared->load(path);
    const std::lock_guard lock(shared->mutex);
    if (PreviewLoader* owner = shared->owner) {
      // Queued to the loader's thread; dropped there if the loader goes first.
      QMetaObject::invokeMethod(
          owner,
          [owner, request, picture = std::move(picture)] { owner->Deliver(request, picture); },
          Qt::QueuedConnection);
    }
    if (!shared->waiting) {
      shared->running = false;
      return;
    }
    std::tie(path, request) = *shared->waiting;
    shared->waiting.reset();
  }
}

void PreviewLoader::Deliver(quint64 request, const PreviewPicture& picture) {
  // Needs no lock: the worker passes the number along but does not touch `newest_`.
  if (request == newest_) {
    emit Loaded(picture);
  }
}

// The load function copies `deviceSidePx_`, so that member must be declared, and thereby built,
// before `loader_`. The shared pointer keeps the number readable for a load that starts as the
// widget goes.
PicturePreview::PicturePreview(std::function<QString()> fileToOpen, QWidget* parent)
    : QWidget(parent),
      fileToOpen_(std::move(fileToOpen)),
      deviceSidePx_(std::make_shared<std::atomic<int>>(kSidePx)),
      loader_(new PreviewLoader(
          [sidePx = deviceSidePx_](const QString& path) { return LoadPreview(path, *sidePx); },
          this)) {
  setObjectName(QStringLiteral("picturePreview"));
  image_ = new QLabel(this);
  image_->setObjectName(QStringLiteral("previewImage"));
  image_->setFixedSize(kSidePx, kSidePx);
  image_->setAlignment(Qt::AlignCenter);
  image_->setFrameShape(QFrame::StyledPanel);
  size_ = new QLabel(this);
  size_->setObjectName(QStringLiteral("previewSize"));
  size_->setAlignment(Qt::AlignCenter);
  auto* column = new QVBoxLayout(this);
  column->addWidget(image_);
  column->addWidget(size_);
  column->addStretch();
  QObject::connect(loader_, &PreviewLoader::Loaded, this,
                   [this](const PreviewPicture& picture) { Present(picture); });
  image_->setText(QStringLiteral("(None)"));
}

void PicturePreview::Refresh() {
  if (refreshing_) {
    return;
  }
  refreshing_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the file is asked for, so that a change arriving meanwhile schedules another
    // refresh.
    refreshing_ = false;
    Show(fileToOpen_());
  });
}

void PicturePreview::Show(const QString& path) {
  // An unchanged file keeps its picture instead of blinking empty and loading again.
  if (path == path_) {
    return;
  }
  path_ = path;
  image_->clear();
  size_->clear();
  if (path.isEmpty()) {
    image_->setText(QStringLiteral("(None)"));
    return;
  }
  // Decoded for the device pixels the square covers, so that a scaled screen
  // shows it sharp.
  *deviceSidePx_ = static_cast<int>(std::ceil(kSidePx * image_->devicePixelRatioF()));
  loader_->Request(path);
}

void PicturePreview::Present(const PreviewPicture& picture) {
  if (picture.image.isNull()) {
    image_->setText(QStringLiteral("(None)"));
    return;
  }
  QPixmap shown = QPixmap::fromImage(picture.image);
  // Its own size at the screen's scale: a picture that fills the device pixels of
  // the square fills the square.
  shown.setDevicePixelRatio(image_->devicePixelRatioF());
  image_->setPixmap(shown);
  size_->setText(QStringLiteral("(%1x%2)").arg(picture.size.width()).arg(picture.size.height()));
}

}  // namespace orvalo
