#pragma once

// Stand-ins for the saver window's outside world: a draw scripted by the time of
// day, a screen of a fixed size, and a player that records its requests.

#include <memory>
#include <string>
#include <vector>

#include "platform/app/Exception.h"
#include "platform/media/MediaPlayer.h"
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
  void SetDeviceType(DeviceType) override {}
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

// Services for a TForm1 under test; `player` stays reachable while the window owns it.
struct FakeSaverWorld {
  std::shared_ptr<ClockReseededDraw> random = std::make_shared<ClockReseededDraw>();
  std::shared_ptr<FixedScreen> screen = std::make_shared<FixedScreen>(1024, 768);
  RecordingPlayer* player = nullptr;

  SaverServices Services() {
    const auto makePlayer = [this] {
      auto made = std::make_unique<RecordingPlayer>();
      player = made.get();
      return std::unique_ptr<MediaPlayer>(std::move(made));
    };
    return {random, screen, makePlayer, std::nullopt};
  }
};

}  // namespace orvalo::test
