/*
 * Previews a picture file in a widget without blocking the GUI thread. A refresh is put off to the
 * event loop, which asks for the file and hands its path to a worker; the worker decodes it and
 * posts back, and the picture is drawn only if its request number is still the newest. GUI thread
 * and worker meet in two one-place slots under the channel's mutex, one for the waiting request
 * and one for the finished picture.
 */
#include "platform/dialogs/PicturePreview.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/app/WorkerChannel.h"
#include "platform/picture/Picture.h"

namespace orvalo {

PreviewPicture LoadPreview(const QString& path, int sidePx) {
  PreviewPicture preview;
  preview.path = path;
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    return preview;
  }
  try {
    QSize size;
    const QImage image = LoadPreviewPicture(QFile::encodeName(path).toStdString(), sidePx, &size);
    if (!image.isNull()) {
      // The reader may return more than the square holds: with a side of 160, 400x200 becomes
      // 160x80, while 100x50 stays as it is.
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

struct PreviewLoader::State {
  LoadFunction load;
  // The newest request not taken up yet, and the newest picture not given out yet,
  // with the number of their request.
  std::optional<std::pair<QString, quint64>> waiting;
  std::optional<std::pair<PreviewPicture, quint64>> loaded;
};

namespace {

using PreviewChannel = WorkerChannel<PreviewLoader::State>;

// The lock is released while `load` runs, so a new request can be stored meanwhile.
void LoadUntilAbandoned(PreviewChannel::Shared& shared) {
  PreviewLoader::State& state = shared.state;
  for (;;) {
    std::pair<QString, quint64> request;
    {
      std::unique_lock lock(shared.mutex);
      if (!shared.WaitFor(lock, [&] { return state.waiting.has_value(); })) {
        return;
      }
      request = std::move(*state.waiting);
      // Moving the value out leaves the optional engaged; without the reset the next wait would
      // end at once.
      state.waiting.reset();
    }
    PreviewPicture picture = state.load(request.first);
    const std::lock_guard lock(shared.mutex);
    if (shared.abandoned) {
      return;
    }
    state.loaded.emplace(std::move(picture), request.second);
    shared.Post();
  }
}

}  // namespace

PreviewLoader::PreviewLoader(LoadFunction load, QObject* parent)
    : QObject(parent),
      channel_(std::make_unique<PreviewChannel>("orvalo-preview", State{std::move(load), {}, {}},
                                                &LoadUntilAbandoned, [this] { Deliver(); })) {}

// Defaulted here because destroying the channel needs its complete type, which the header only
// declares.
PreviewLoader::~PreviewLoader() = default;

void PreviewLoader::Request(const QString& path) {
  const quint64 request = ++newest_;
  channel_->Give([&](State& state) { state.waiting.emplace(path, request); });
}

// If requests 2 and 3 arrive while 1 loads, 3 replaces 2 in the slot, picture 1 is dropped here
// since 1 != 3, and picture 3 is emitted.
void PreviewLoader::Deliver() {
  std::optional<std::pair<PreviewPicture, quint64>> loaded =
      channel_->With([](State& state) { return std::exchange(state.loaded, {}); });
  if (loaded && loaded->second == newest_) {
    emit Loaded(loaded->first);
  }
}

// The load function holds its own share of the side, not `this`, because a load may outlast the
// widget.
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
  // Needed here because `path_` starts empty, so a first Show with an empty path returns early.
  image_->setText(QStringLiteral("(None)"));
}

void PicturePreview::Refresh() {
  if (refreshing_) {
    return;
  }
  refreshing_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the file is asked for, so a later change can schedule another look.
    refreshing_ = false;
    Show(fileToOpen_());
  });
}

void PicturePreview::Show(const QString& path) {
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
  // The picture's full size, not the preview's: 4000x3000 drawn as 160x120 still reads
  // "(4000x3000)".
  size_->setText(QStringLiteral("(%1x%2)").arg(picture.size.width()).arg(picture.size.height()));
}

}  // namespace orvalo
