#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/ErrorBox.h"
#include "platform/picture/Picture.h"

namespace orvalo {

// What a load for the show asks for: the boxes the picture is drawn in, called
// with its upright size on the thread that loads.
struct LoadRequest {
  DrawnSampler::Layout layout;
  // What transparent pixels are composed over: the colour behind the picture.
  QRgb background = qRgb(255, 255, 255);
};

// The memory loads are made in, kept from one load to the next.
struct LoadMemory {
  FileBytes file;
  SampleMemory samples;
};

// What shows that a file has changed since it was read: its size and its last
// modification time.
struct FileStamp {
  std::int64_t sizeBytes = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
// The file's stamp now; none when it cannot be read (gone, or no regular file).
std::optional<FileStamp> StampOf(const std::string& path);

// What a load for the show gives: what each box of the request's layout draws of
// the picture, or no picture and the reader's reason.
struct DrawnPicture {
  bool loaded = false;
  std::string failure;
  GraphicKind kind = GraphicKind::None;
  // The upright size; empty for an empty JPEG file, which has no pixels to draw.
  QSize upright;
  // One for each box of the layout, in its order.
  std::vector<TPicture::Drawn> drawn;
  // The file's stamp just before it was read; none when it could not be read.
  std::optional<FileStamp> stamp;
};

// Loads `path` as LoadPictureRows does, straight into the samples of the boxes
// that request.layout gives for its size (DrawnSampler), in `memory`, catching
// every error. A JPEG decode stops, and the load fails, once *cancel becomes true.
DrawnPicture LoadDrawn(const std::string& path, const LoadRequest& request, LoadMemory& memory,
                       const std::atomic<bool>* cancel = nullptr);

// Loads pictures beside the GUI thread, one at a time.
class PictureLoader {
 public:
  using Done = std::function<void(DrawnPicture)>;

  virtual ~PictureLoader() = default;

  // Starts loading `path` for `request` (LoadDrawn); `done` later gets the result
  // on the GUI thread, run as a handler of the window that the loader serves. At most one load
  // runs: Load may only be called again once `done` has run. Destroying the loader abandons a
  // running load: its `done` never runs, and nothing of the load outlives the process's exit.
  virtual void Load(const std::string& path, LoadRequest request, Done done) = 0;
};

// What can be watched of the worker thread, for tests; each is called on the worker.
struct LoaderProbe {
  // A load was taken up and is about to start.
  std::function<void()> started;
  // A load ended with `loaded`, shown or abandoned.
  std::function<void(const DrawnPicture& loaded)> finished;
  // The worker has let go of everything it held and ends.
  std::function<void()> ended;
};

// Loads on one worker thread of its own, named "orvalo-load" (a WorkerChannel).
// The worker holds nothing but its own heap state and the picture it decodes, and
// never waits for the GUI thread, so the program can end while it runs. `done`
// runs guarded (RunGuarded): an error it raises goes to `errors` (none: the
// general error box).
std::unique_ptr<PictureLoader> CreateThreadPictureLoader(LoaderProbe probe = {},
                                                         ErrorBoxPresenter errors = {});

}  // namespace orvalo
