#pragma once

#include <QImage>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/picture/Picture.h"

namespace orvalo {

// What one load gives: the picture, or no picture and the reader's reason.
struct LoadedPicture {
  std::optional<TPicture> picture;
  std::string failure;
};

// Loads `path` as TPicture::LoadFromFile does, catching every error. A JPEG picture
// of the same size as `reuse` is decoded into reuse's pixels when nothing else
// shares them; otherwise `reuse` is let go before the new picture is allocated.
// A JPEG decode stops, and the load fails, once *cancel becomes true.
LoadedPicture LoadPicture(const std::string& path, QImage reuse = {},
                          const std::atomic<bool>* cancel = nullptr);

// Loads pictures beside the GUI thread, one at a time.
class PictureLoader {
 public:
  using Done = std::function<void(LoadedPicture)>;

  virtual ~PictureLoader() = default;

  // Starts loading `path`; `done` later gets the result on the GUI thread. At most
  // one load runs: Load may only be called again once `done` has run. `reuse` is a
  // picture's pixels that nothing else needs any more, for the decoder to write
  // into (see LoadPicture). Destroying the loader abandons a running load: its
  // `done` never runs, and nothing of the load outlives the process's exit.
  virtual void Load(const std::string& path, QImage reuse, Done done) = 0;
};

// What can be watched of the worker thread, for tests; each is called on the worker.
struct LoaderProbe {
  // A load was taken up and is about to start.
  std::function<void()> started;
  // A load ended with `loaded`, shown or abandoned.
  std::function<void(const LoadedPicture& loaded)> finished;
  // The worker has let go of everything it held and ends.
  std::function<void()> ended;
};

// Loads on one worker thread of its own. The worker holds nothing but its own heap
// state and the picture it decodes, and never waits for the GUI thread, so the
// program can end while it runs.
std::unique_ptr<PictureLoader> CreateThreadPictureLoader(LoaderProbe probe = {});

}  // namespace orvalo
