#pragma once

// Stand-ins for the saver window's outside world: a draw scripted by the time of
// day, a screen of a fixed size, a player that records its requests, and picture
// loaders that finish at once or when the test says.

#include <memory>
#include <string>
#include <vector>

#include "platform/fs/Exception.h"
#include "platform/media/MediaPlayer.h"
#include "platform/picture/PictureLoader.h"
#include "tests/support/ClockReseededDraw.h"
#include "tests/support/FixedScreen.h"
#include "usave1/TForm1.h"

namespace orvalo::test {

// Records every request as text ("open a.wav", "play", "stop"); files whose name
// contains "unplayable" fail at Open. Play makes the mode Playing until the test
// calls Finish(), which stops it and raises OnNotify as the real player would.
class RecordingPlayer final : public MediaPlayer {
 public:
  void SetFileName(const std::string& path) override { fileName_ = path; }
  void Open() override {
    if (fileName_.find("unplayable") != std::string::npos) {
      log.push_back("open failed " + fileName_);
      throw Exception("The file cannot be played");
    }
    log.push_back("open " + fileName_);
    mode_ = PlayerMode::Stopped;
  }
  void Play() override {
    if (mode_ == PlayerMode::NotReady) {
      throw Exception("No MCI device open");
    }
    log.push_back("play");
    mode_ = PlayerMode::Playing;
  }
  void Stop() override {
    if (mode_ == PlayerMode::NotReady) {
      throw Exception("No MCI device open");
    }
    log.push_back("stop");
    mode_ = PlayerMode::Stopped;
  }
  PlayerMode Mode() const override { return mode_; }
  void PrepareMidi() override { log.push_back("prepare midi"); }

  // The sound plays to its end.
  void Finish() {
    if (OnNotify) {
      OnNotify();
    }
  }

  std::vector<std::string> log;

 private:
  std::string fileName_;
  PlayerMode mode_ = PlayerMode::NotReady;
};

// Loads inside Load, so a tick runs whole before it returns.
class InlineLoader final : public PictureLoader {
 public:
  void Load(const std::string& path, LoadRequest request, Done done) override {
    done(LoadDrawn(path, request, memory_));
  }

 private:
  LoadMemory memory_;
};

// Holds each load until the test finishes it, with the file's real load or a failure.
class HeldLoader final : public PictureLoader {
 public:
  void Load(const std::string& path, LoadRequest request, Done done) override {
    ++loads;
    paths.push_back(path);
    request_ = std::move(request);
    done_ = std::move(done);
  }
  bool Pending() const { return static_cast<bool>(done_); }
  // Ends the load that runs (there must be one) as the real loader would.
  void Finish() {
    LoadRequest request = std::move(request_);
    request_ = {};
    Take()(LoadDrawn(paths.back(), request, memory_));
  }
  // Fails before the picture's size is known, as a file that cannot be opened does.
  void Fail() {
    DrawnPicture failed;
    failed.failure = "the worker failed";
    failed.stamp = StampOf(paths.back());
    request_ = {};
    Take()(failed);
  }

  int loads = 0;
  std::vector<std::string> paths;

 private:
  Done Take() {
    Done done = std::move(done_);
    done_ = nullptr;
    return done;
  }
  Done done_;
  LoadRequest request_;
  LoadMemory memory_;
};

// Which loader a TForm1 under test gets.
enum class LoaderKind { Inline, Threaded, Held };

// Services for a TForm1 under test; `player` and a held `loader` stay reachable
// while the window owns them.
struct FakeSaverWorld {
  std::shared_ptr<ClockReseededDraw> random = std::make_shared<ClockReseededDraw>();
  std::shared_ptr<FixedScreen> screen = std::make_shared<FixedScreen>(1024, 768);
  RecordingPlayer* player = nullptr;
  HeldLoader* loader = nullptr;
  LoaderKind loaderKind = LoaderKind::Inline;
  // What the threaded loader's worker reports.
  LoaderProbe probe;

  SaverServices Services() {
    const auto makePlayer = [this] {
      auto made = std::make_unique<RecordingPlayer>();
      player = made.get();
      return std::unique_ptr<MediaPlayer>(std::move(made));
    };
    const auto makeLoader =
        [this](const ErrorBoxPresenter& errors) -> std::unique_ptr<PictureLoader> {
      switch (loaderKind) {
        case LoaderKind::Threaded:
          return CreateThreadPictureLoader(probe, errors);
        case LoaderKind::Held: {
          auto made = std::make_unique<HeldLoader>();
          loader = made.get();
          return made;
        }
        case LoaderKind::Inline:
          break;
      }
      return std::make_unique<InlineLoader>();
    };
    return {random, screen, makePlayer, std::nullopt, makeLoader, {}};
  }
};

}  // namespace orvalo::test
