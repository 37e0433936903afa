#pragma once

// A player on a fake clock for the sound sequence tests. Each file has a scripted
// length; a play ends when the test moves the time past it, and every end of a
// play request is posted to the event queue, as the system's player does, so the
// notification runs between handlers and the mode reads Playing until it has run.

#include <QMetaObject>
#include <QObject>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/fs/Exception.h"
#include "platform/media/MediaPlayer.h"

namespace orvalo::test {

struct FakeSound {
  int lengthMs = 1000;
  bool unplayable = false;  // Open fails, as for a format the back end cannot play
  bool playFails = false;   // Play fails after a good Open, as for a busy device
};

// What the player did, kept apart from the player so that it outlives it.
struct PlayerRecord {
  enum class Kind { Open, OpenFailed, Play, PlayFailed, Stop, Cut, End, Notify, Close, ModeQuery };
  struct Event {
    int atMs;
    Kind kind;
    std::string file;
  };
  std::vector<Event> events;
  int nowMs = 0;

  std::vector<std::string> FilesOf(Kind kind) const {
    std::vector<std::string> files;
    for (const Event& e : events) {
      if (e.kind == kind) {
        files.push_back(e.file);
      }
    }
    return files;
  }
  std::vector<std::pair<int, std::string>> Plays() const {
    std::vector<std::pair<int, std::string>> plays;
    for (const Event& e : events) {
      if (e.kind == Kind::Play) {
        plays.emplace_back(e.atMs, e.file);
      }
    }
    return plays;
  }
  int Count(Kind kind) const {
    int n = 0;
    for (const Event& e : events) {
      n += e.kind == kind ? 1 : 0;
    }
    return n;
  }
};

class FakeMediaPlayer final : public QObject, public MediaPlayer {
 public:
  // Files not in `sounds` play for a second.
  FakeMediaPlayer(std::map<std::string, FakeSound> sounds, std::shared_ptr<PlayerRecord> record)
      : sounds_(std::move(sounds)), record_(std::move(record)) {}

  ~FakeMediaPlayer() override {
    // Destruction closes the device; its notification never arrives.
    if (!open_.empty()) {
      Log(request_ != 0 ? PlayerRecord::Kind::Cut : PlayerRecord::Kind::Close, open_);
    }
  }

  void SetFileName(const std::string& path) override { fileName_ = path; }

  void Open() override {
    Close();
    if (Sound(fileName_).unplayable) {
      Log(PlayerRecord::Kind::OpenFailed, fileName_);
      throw Exception("The sound file " + fileName_ + " cannot be played");
    }
    open_ = fileName_;
    Log(PlayerRecord::Kind::Open, open_);
  }

  void Play() override {
    RequireOpen();
    EndPlay(PlayerRecord::Kind::Cut);
    request_ = ++lastRequest_;
    if (Sound(open_).playFails) {
      Log(PlayerRecord::Kind::PlayFailed, open_);
      PostEnded(std::exchange(request_, 0));
      return;
    }
    endsAtMs_ = record_->nowMs + Sound(open_).lengthMs;
    Log(PlayerRecord::Kind::Play, open_);
  }

  void Stop() override {
    RequireOpen();
    Log(PlayerRecord::Kind::Stop, open_);
    EndPlay(PlayerRecord::Kind::Cut);
  }

  PlayerMode Mode() const override {
    Log(PlayerRecord::Kind::ModeQuery, open_);
    if (open_.empty()) {
      return PlayerMode::NotReady;
    }
    return request_ != 0 ? PlayerMode::Playing : PlayerMode::Stopped;
  }

  // Moves the fake time on; a sound that reaches its end posts its notification.
  void AdvanceTo(int nowMs) {
    record_->nowMs = nowMs;
    if (request_ != 0 && !ended_ && nowMs >= endsAtMs_) {
      ended_ = true;
      Log(PlayerRecord::Kind::End, open_);
      PostEnded(request_);
    }
  }

 private:
  FakeSound Sound(const std::string& path) const {
    const auto found = sounds_.find(path);
    return found != sounds_.end() ? found->second : FakeSound{};
  }

  void RequireOpen() const {
    if (open_.empty()) {
      throw Exception("No MCI device open");
    }
  }

  void Close() {
    EndPlay(PlayerRecord::Kind::Cut);
    if (!open_.empty()) {
      Log(PlayerRecord::Kind::Close, open_);
      open_.clear();
    }
  }

  // Ends the request in progress before its end; `how` is logged only when the
  // sound was still sounding.
  void EndPlay(PlayerRecord::Kind how) {
    if (request_ == 0) {
      return;
    }
    if (!ended_) {
      Log(how, open_);
      PostEnded(request_);
    }
    request_ = 0;
    ended_ = false;
  }

  void PostEnded(std::uint64_t request) {
    QMetaObject::invokeMethod(
        this,
        [this, request] {
          if (request == request_) {
            request_ = 0;
            ended_ = false;
          }
          Log(PlayerRecord::Kind::Notify, open_);
          if (OnNotify) {
            OnNotify();
          }
        },
        Qt::QueuedConnection);
  }

  void Log(PlayerRecord::Kind kind, const std::string& file) const {
    record_->events.push_back({record_->nowMs, kind, file});
  }

  std::map<std::string, FakeSound> sounds_;
  std::shared_ptr<PlayerRecord> record_;
  std::string fileName_;
  std::string open_;
  std::uint64_t request_ = 0;
  std::uint64_t lastRequest_ = 0;
  bool ended_ = false;  // the request in progress has played out; its notification is queued
  int endsAtMs_ = 0;
};

}  // namespace orvalo::test
