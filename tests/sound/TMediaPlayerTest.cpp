// The system player against SDL's disk driver, which plays in real time and writes
// every sample mixed to a file, so that a test can hear whether a sound played.
#include <SDL_mixer.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/Exception.h"
#include "platform/media/AudioDevice.h"
#include "platform/media/TMediaPlayer.h"
#include "tests/sound/SoundFiles.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace orvalo::test {
namespace {

using Clock = std::chrono::steady_clock;
using ::testing::HasSubstr;

// Loud enough to be the sine or the piano, far above dither or rounding noise.
constexpr int kAudiblePeak = 2000;

// How late a loaded machine may deliver an event that is due: the deadline of every
// wait for a notification. Waits end as soon as the event comes, so this costs
// nothing where the machine is idle; only "not before" is a tight bound.
constexpr int kLoadedMachineMs = 5000;

// What `step` prints on the standard error stream, where the sound libraries
// print their own complaints beside the program's log.
std::string PrintedBy(const std::function<void()>& step) {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  FILE* caught = std::tmpfile();
  if (saved < 0 || caught == nullptr || dup2(fileno(caught), STDERR_FILENO) < 0) {
    ADD_FAILURE() << "cannot redirect the standard error stream";
    step();
    return {};
  }
  step();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string text;
  std::rewind(caught);
  for (int c = 0; (c = std::fgetc(caught)) != EOF;) {
    text.push_back(static_cast<char>(c));
  }
  std::fclose(caught);
  return text;
}

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the first Open: the device reads them when it opens.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", outputPath_.c_str(), 1);
    player_ = MakePlayer(notifyTimes_);
  }

  static std::unique_ptr<TMediaPlayer> MakePlayer(std::vector<Clock::time_point>& times) {
    auto player = std::make_unique<TMediaPlayer>();
    player->OnNotify = [&times] { times.push_back(Clock::now()); };
    return player;
  }

  std::string Make(const std::string& name, const std::string& bytes) {
    std::string path = dir_.File(name);
    WriteFile(path, bytes);
    return path;
  }

  void OpenFile(const std::string& path) {
    player_->SetFileName(path);
    player_->Open();
  }

  // Opens `path`, which must fail; gives the error's text ("" when it opened).
  std::string OpenFailure(const std::string& path) {
    try {
      OpenFile(path);
    } catch (const Exception& error) {
      return error.what();
    }
    ADD_FAILURE() << "Open succeeded";
    return {};
  }

  std::size_t Notified() const { return notifyTimes_.size(); }
  std::string Output() const { return ReadFile(outputPath_); }

  TempDir dir_;
  std::string outputPath_ = dir_.File("output.raw");
  std::vector<Clock::time_point> notifyTimes_;
  std::unique_ptr<TMediaPlayer> player_;
};

// Both back ends: how long the sound lasts, and how late its end may be reported.
struct SoundCase {
  const char* name;
  const char* fileName;
  std::string bytes;
  int soundMs;   // the shortest the sound can last
  int latestMs;  // the latest its end may come, release tail included
};

std::vector<SoundCase> SoundCases() {
  return {
      {"wav", "sine.wav", SineWav(700), 700, 1700},
      // The note, then the synthesiser's release tail of about 3 s.
      {"midi", "note.mid", OneNoteMidi(400), 400, 5500},
  };
}

TEST_F(PlayerTest, ASoundPlaysAudiblyAndNotifiesOnceAtItsEnd) {
  for (const SoundCase& sound : SoundCases()) {
    SCOPED_TRACE(sound.name);
    notifyTimes_.clear();
    OpenFile(Make(sound.fileName, sound.bytes));
    EXPECT_EQ(player_->Mode(), PlayerMode::Stopped);
    const std::size_t outputBefore = Output().size();

    const auto start = Clock::now();
    player_->Play();
    // Play returns without waiting for the sound: it is still playing then (how
    // soon Play returns is bench_sound's Open+Play figure). The notification
    // waits for the event loop.
    EXPECT_EQ(player_->Mode(), PlayerMode::Playing);
    EXPECT_EQ(Notified(), 0u);

    ASSERT_TRUE(SpinUntil([&] { return Notified() > 0; }, sound.latestMs + kLoadedMachineMs))
        << "no end of the sound reported";
    const auto endMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(notifyTimes_[0] - start).count();
    // Never before the sound has played (a loaded machine can only make it later).
    EXPECT_GE(endMs, sound.soundMs * 8 / 10);
    EXPECT_EQ(player_->Mode(), PlayerMode::Stopped);

    SpinFor(300);
    EXPECT_EQ(Notified(), 1u);
    EXPECT_GT(PeakSample(Output(), outputBefore), kAudiblePeak);
  }
}

TEST_F(PlayerTest, StopSilencesAtOnceAndEndsThePlayWithOneNotification) {
  for (const SoundCase& sound : SoundCases()) {
    SCOPED_TRACE(sound.name);
    notifyTimes_.clear();
    // Long enough that no natural end can come during the test.
    OpenFile(
        Make(sound.fileName, sound.name == std::string("wav") ? SineWav(5000) : OneNoteMidi(5000)));
    player_->Play();
    SpinFor(400);
    ASSERT_EQ(Notified(), 0u);

    player_->Stop();
    EXPECT_EQ(player_->Mode(), PlayerMode::Stopped);
    EXPECT_EQ(Notified(), 0u) << "raised inside Stop instead of from the queue";
    const std::size_t stoppedAt = Output().size();
    EXPECT_TRUE(SpinUntil([&] { return Notified() > 0; }, kLoadedMachineMs));
    SpinFor(400);
    EXPECT_EQ(Notified(), 1u);
    // The disk driver goes on writing: what it wrote after the stop is silence.
    // A buffer or two may still hold the sound.
    EXPECT_EQ(PeakSample(Output(), stoppedAt + 150 * kDiskBytesPerMs), 0);

    // Stopping a stopped player is allowed and ends nothing.
    player_->Stop();
    SpinFor(100);
    EXPECT_EQ(Notified(), 1u);
  }
}

TEST_F(PlayerTest, EveryWayOfEndingAPlayGivesExactlyOneNotification) {
  const std::string first = Make("first.wav", SineWav(4000));
  const std::string second = Make("second.wav", SineWav(4000));
  struct Case {
    const char* name;
    std::function<void()> end;  // ends the play of `first` somehow
    PlayerMode modeAfter;
  };
  const std::vector<Case> cases = {
      {"play over play", [&] { player_->Play(); }, PlayerMode::Playing},
      {"open of another file", [&] { OpenFile(second); }, PlayerMode::Stopped},
      {"open of the same file", [&] { OpenFile(first); }, PlayerMode::Stopped},
      {"open that fails", [&] { EXPECT_THROW(OpenFile(dir_.File("gone.wav")), Exception); },
       PlayerMode::NotReady},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notifyTimes_.clear();
    OpenFile(first);
    player_->Play();
    SpinFor(150);
    c.end();
    EXPECT_EQ(player_->Mode(), c.modeAfter);
    EXPECT_EQ(Notified(), 0u);
    EXPECT_TRUE(SpinUntil([&] { return Notified() > 0; }, kLoadedMachineMs));
    SpinFor(300);
    EXPECT_EQ(Notified(), 1u);
    if (player_->Mode() == PlayerMode::Playing) {
      player_->Stop();
      EXPECT_TRUE(SpinUntil([&] { return Notified() > 1; }, kLoadedMachineMs));
      SpinFor(200);
      EXPECT_EQ(Notified(), 2u) << "the second play ends with its own notification";
    }
  }
}

TEST_F(PlayerTest, AStopRacingTheNaturalEndStillNotifiesOnce) {
  // The hook runs on SDL's thread when the sound ends; a stop from the GUI thread
  // at about the same moment must not add a second notification or lose the one.
  const std::string blip = Make("blip.wav", SineWav(30));
  for (int delayMs : {0, 10, 20, 30, 40, 60}) {
    SCOPED_TRACE(delayMs);
    notifyTimes_.clear();
    OpenFile(blip);
    player_->Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    player_->Stop();
    EXPECT_EQ(player_->Mode(), PlayerMode::Stopped);
    EXPECT_TRUE(SpinUntil([&] { return Notified() > 0; }, kLoadedMachineMs));
    SpinFor(150);
    EXPECT_EQ(Notified(), 1u);
  }
}

TEST_F(PlayerTest, ASoundThatEndedReportsPlayingUntilItsNotificationIsHandled) {
  // A tick between the end on SDL's thread and the queued notification must not
  // start the next sound, or the notification's Stop would cut that one off.
  OpenFile(Make("blip.wav", SineWav(30)));
  player_->Play();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(player_->Mode(), PlayerMode::Playing);
  ASSERT_TRUE(SpinUntil([&] { return Notified() > 0; }, kLoadedMachineMs));
  EXPECT_EQ(player_->Mode(), PlayerMode::Stopped);
}

TEST_F(PlayerTest, DestroyingThePlayerSilencesItAndNeverCallsBack) {
  // A long sound cut by destruction, and a short one whose end is already queued
  // when the player goes: neither notification may reach the freed player.
  for (int lengthMs : {4000, 20}) {
    SCOPED_TRACE(lengthMs);
    notifyTimes_.clear();
    OpenFile(Make("s.wav", SineWav(lengthMs)));
    player_->Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Keep the device open through a second player so the output can be read on.
    std::vector<Clock::time_point> otherTimes;
    auto other = MakePlayer(otherTimes);
    player_.reset();
    const std::size_t destroyedAt = Output().size();
    SpinFor(400);
    EXPECT_EQ(Notified(), 0u);
    EXPECT_EQ(PeakSample(Output(), destroyedAt + 150 * kDiskBytesPerMs), 0);
    player_ = std::move(other);
    player_->OnNotify = [this] { notifyTimes_.push_back(Clock::now()); };
  }
}

// The last player's going closes the device beside the caller; a player made
// right after opens a device of its own once that close is done, and is heard.
TEST_F(PlayerTest, ADeviceClosedWhilePlayingOpensAgainAtOnceAndPlays) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    OpenFile(Make("long.wav", SineWav(4000)));
    player_->Play();
    ASSERT_TRUE(SpinUntil([&] { return PeakSample(Output()) > kAudiblePeak; }, kLoadedMachineMs));
    player_.reset();
    // The next device writes a file of its own.
    const std::string next = dir_.File("output-" + std::to_string(round) + ".raw");
    setenv("SDL_DISKAUDIOFILE", next.c_str(), 1);
    notifyTimes_.clear();
    player_ = MakePlayer(notifyTimes_);
    OpenFile(Make("short.wav", SineWav(300)));
    player_->Play();
    ASSERT_TRUE(SpinUntil([&] { return Notified() > 0; }, 1300 + kLoadedMachineMs));
    EXPECT_GT(PeakSample(ReadFile(next)), kAudiblePeak);
    outputPath_ = next;
  }
}

TEST_F(PlayerTest, OpeningInASecondPlayerClosesTheFirst) {
  // SDL has one music stream per process.
  OpenFile(Make("a.wav", SineWav(4000)));
  player_->Play();
  std::vector<Clock::time_point> otherTimes;
  auto other = MakePlayer(otherTimes);
  other->SetFileName(Make("b.wav", SineWav(300)));
  other->Open();
  EXPECT_EQ(player_->Mode(), PlayerMode::NotReady);
  EXPECT_THROW(player_->Play(), Exception);
  other->Play();
  ASSERT_TRUE(SpinUntil([&] { return !otherTimes.empty(); }, 300 + kLoadedMachineMs));
  EXPECT_EQ(Notified(), 1u);
  EXPECT_EQ(otherTimes.size(), 1u);
}

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long sizePages = 0;
  long residentPages = 0;
  statm >> sizePages >> residentPages;
  return residentPages * (sysconf(_SC_PAGESIZE) / 1024);
}

long OpenFileCount() {
  long count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// A sine whose 16-bit format field at `offset` (22: channels, 32: block alignment,
// 34: bits per sample) is 0.
std::string SineWithZeroField(std::size_t offset) {
  std::string file = SineWav(500);
  file[offset] = file[offset + 1] = '\0';
  return file;
}

TEST_F(PlayerTest, FilesThatCannotPlayFailAtOpenSayingWhy) {
  struct Case {
    const char* name;
    const char* fileName;
    std::optional<std::string> bytes;  // none: the file does not exist
    const char* reason;
  };
  const Case cases[] = {
      {"missing", "gone.wav", std::nullopt, "does not exist"},
      {"missing midi", "gone.mid", std::nullopt, "does not exist"},
      {"garbage midi", "noise.mid", "this is no music at all, only text", "is not a MIDI file"},
      {"empty midi", "empty.mid", "", "is not a MIDI file"},
      {"garbage wav", "noise.wav", "this is no music at all, only text", "is not a WAV file"},
      {"empty wav", "empty.wav", "", "is not a WAV file"},
      {"wave header only", "cut.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16),
       "cannot be played"},
      {"unknown kind", "noise.xyz", "this is no music at all, only text", "cannot be played"},
      // Headers that crash SDL_mixer's WAV loader, by name and by content.
      {"wav of 0 channels", "mute.wav", SineWithZeroField(22), "cannot be played"},
      {"wav of 0 channels by content", "mute.snd", SineWithZeroField(22), "cannot be played"},
      {"wav of rate 0", "still.wav", SineWithZeroField(24).replace(26, 2, std::string(2, '\0')),
       "cannot be played"},
      {"wav of block alignment 0", "align.wav", SineWithZeroField(32), "cannot be played"},
      {"wav of 0 bits", "bits.wav", SineWithZeroField(34), "cannot be played"},
      {"upper-case extension", "NOISE.MID", "garbage", "is not a MIDI file"},
  };
  const std::string good = Make("good.wav", SineWav(2000));
  OpenFile(good);
  // The device keeps its sound font open from the first load that may need it.
  player_->PrepareMidi();
  const long filesBefore = OpenFileCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.bytes ? Make(c.fileName, *c.bytes) : dir_.File(c.fileName);
    OpenFile(good);
    const std::string failure = OpenFailure(path);
    EXPECT_THAT(failure, HasSubstr(path));
    EXPECT_THAT(failure, HasSubstr(c.reason));
    // The file open before was closed first.
    EXPECT_EQ(player_->Mode(), PlayerMode::NotReady);
  }
  // A folder is no sound either.
  EXPECT_THROW(OpenFile(dir_.Path()), Exception);
  // Failed opens leave no file open behind them.
  OpenFile(good);
  EXPECT_EQ(OpenFileCount(), filesBefore);
}

// Files of the formats music libraries hold, made by the encoders beside the
// test: 700 ms of a 440 Hz sine at half of full scale.
class FormatsTest : public PlayerTest {
 protected:
  struct Format {
    const char* name;
    const char* fileName;
    // The encoder's command, `%s` the output's path and `%w` a WAV of the sine.
    std::string command;
  };

  static std::vector<Format> Formats() {
    const std::string sox = "sox -q -n -r 44100 -c 1 %s synth 0.7 sine 440 vol 0.5";
    return {
        {"mp3", "sine.mp3", sox},
        {"flac", "sine.flac", sox},
        {"ogg vorbis", "sine.ogg", sox},
        {"opus", "sine.opus", "opusenc --quiet %w %s"},
    };
  }

  std::string Encode(const Format& format) {
    const std::string path = dir_.File(format.fileName);
    const std::string wav = Make("for-opus.wav", SineWav(700, 48000));
    std::string command = format.command;
    command.replace(command.find("%s"), 2, "'" + path + "'");
    if (const std::size_t at = command.find("%w"); at != std::string::npos) {
      command.replace(at, 2, "'" + wav + "'");
    }
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }
};

TEST_F(FormatsTest, Mp3FlacOggAndOpusPlayAudiblyAndNotifyOnceAtTheirEnd) {
  for (const Format& format : Formats()) {
    SCOPED_TRACE(format.name);
    notifyTimes_.clear();
    const std::string path = Encode(format);
    ASSERT_GT(std::filesystem::file_size(path), 100u);
    OpenFile(path);
    const std::size_t outputBefore = Output().size();
    const auto start = Clock::now();
    player_->Play();
    EXPECT_EQ(player_->Mode(), PlayerMode::Playing);
    ASSERT_TRUE(SpinUntil([&] { return Notified() > 0; }, 1700 + kLoadedMachineMs));
    EXPECT_GE(notifyTimes_[0] - start, std::chrono::milliseconds(560));
    SpinFor(200);
    EXPECT_EQ(Notified(), 1u);
    EXPECT_GT(PeakSample(Output(), outputBefore), kAudiblePeak);
  }
}

TEST_F(FormatsTest, BrokenFilesOfTheseFormatsFailAtOpenSayingWhy) {
  std::vector<std::pair<std::string, std::string>> broken = {
      {"noise.mp3", "this is no music at all, only text"},
      {"noise.flac", "this is no music at all, only text"},
      {"noise.ogg", "this is no music at all, only text"},
      {"noise.opus", "this is no music at all, only text"},
      {"empty.flac", ""},
      {"empty.mp3", ""},
  };
  // The first bytes of a good file and nothing after them.
  for (const Format& format : Formats()) {
    const std::string good = ReadFile(Encode(format));
    const std::string extension = std::filesystem::path(format.fileName).extension().string();
    broken.emplace_back("cut" + extension, good.substr(0, std::min<std::size_t>(good.size(), 40)));
    broken.emplace_back("header-only" + extension, good.substr(0, 4) + std::string(200, '\x55'));
  }
  // The device, which SDL's disk driver announces on the standard error stream,
  // opens first.
  OpenFile(Make("w.wav", SineWav(50)));
  for (const auto& [name, bytes] : broken) {
    SCOPED_TRACE(name);
    const std::string path = Make(name, bytes);
    std::string failure;
    // The decoder's own complaint is part of the failure's one line, not a line
    // of its own on the standard error stream.
    EXPECT_EQ(PrintedBy([&] { failure = OpenFailure(path); }), "");
    EXPECT_THAT(failure, HasSubstr(path));
    EXPECT_THAT(failure, HasSubstr("cannot be played"));
    EXPECT_EQ(player_->Mode(), PlayerMode::NotReady);
  }
}

// After 30 s, and every 100 ms from then on, opens the FIFO at `path` for reading
// and writing and closes it again, which frees a reader blocked in opening it and
// gives it an empty read: a player that waits on a FIFO is then freed, not hung,
// and Opened() tells that it had to be. Nothing else opens the FIFO.
class FifoUnblocker {
 public:
  explicit FifoUnblocker(std::string path) : path_(std::move(path)) {
    thread_ = std::thread([this] {
      for (int i = 0; i < 300 && !stop_; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      while (!stop_) {
        // Set first: a reader freed by the open may look at once.
        opened_ = true;
        if (const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK); fd >= 0) {
          ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  ~FifoUnblocker() {
    stop_ = true;
    thread_.join();
  }
  FifoUnblocker(const FifoUnblocker&) = delete;
  FifoUnblocker& operator=(const FifoUnblocker&) = delete;

  // Whether the FIFO's other end has been opened, freeing whoever waited on it.
  bool Opened() const { return opened_; }

 private:
  std::string path_;
  std::atomic<bool> stop_ = false;
  std::atomic<bool> opened_ = false;
  std::thread thread_;
};

TEST_F(PlayerTest, APipeOrADeviceInPlaceOfASoundFailsAtOnceAsUnplayable) {
  struct Case {
    const char* name;
    const char* fileName;
    std::function<void(const std::string&)> make;
    const char* reason;
  };
  const auto fifo = [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); };
  const auto device = [](const std::string& path) {
    std::filesystem::create_symlink("/dev/zero", path);
  };
  const Case cases[] = {
      {"fifo wav", "pipe.wav", fifo, "is not a regular file"},
      {"fifo midi", "pipe.mid", fifo, "is not a regular file"},
      {"fifo of unknown kind", "pipe.ogg", fifo, "is not a regular file"},
      {"device wav", "zero.wav", device, "is not a regular file"},
      {"device midi", "zero.mid", device, "is not a regular file"},
      {"folder", "folder.wav",
       [](const std::string& path) { std::filesystem::create_directory(path); }, "is a folder"},
  };
  const std::string good = Make("good.wav", SineWav(2000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File(c.fileName);
    c.make(path);
    const FifoUnblocker unblocker(path);
    OpenFile(good);
    const std::string failure = OpenFailure(path);
    EXPECT_THAT(failure, HasSubstr(path));
    EXPECT_THAT(failure, HasSubstr(c.reason));
    EXPECT_FALSE(unblocker.Opened()) << "the open waited on the file until its other end opened";
    EXPECT_EQ(player_->Mode(), PlayerMode::NotReady);
  }
}

TEST_F(PlayerTest, PlayAndStopWithNothingOpenRaiseNoDeviceOpen) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
  };
  const std::vector<Case> cases = {
      {"never opened", [] {}},
      {"after a failed open", [&] { EXPECT_THROW(OpenFile(dir_.File("gone.wav")), Exception); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player_ = MakePlayer(notifyTimes_);
    c.prepare();
    EXPECT_EQ(player_->Mode(), PlayerMode::NotReady);
    for (const auto& request : {std::function<void()>([&] { player_->Play(); }),
                                std::function<void()>([&] { player_->Stop(); })}) {
      try {
        request();
        ADD_FAILURE() << "no error";
      } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "No MCI device open");
      }
    }
    SpinFor(50);
    EXPECT_EQ(Notified(), 0u);
  }
}

TEST_F(PlayerTest, NoAudioDeviceFailsAtOpenAndALaterOpenTriesAgain) {
  const std::string sound = Make("s.wav", SineWav(200));
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  const std::string failure = OpenFailure(sound);
  EXPECT_THAT(failure, HasSubstr("No sound output device"));
  EXPECT_EQ(player_->Mode(), PlayerMode::NotReady);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  OpenFile(sound);
  EXPECT_EQ(player_->Mode(), PlayerMode::Stopped);
}

TEST_F(PlayerTest, ManyOpenPlayStopCyclesKeepMemoryAndFilesSteady) {
  struct Case {
    const char* name;
    std::string path;
    int cycles;
  };
  // MIDI files reload the sound font at every open, so fewer of them.
  const Case cases[] = {
      {"wav", Make("s.wav", SineWav(1000)), 1000},
      {"midi", Make("s.mid", OneNoteMidi(1000)), 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cycle = [&] {
      OpenFile(c.path);
      player_->Play();
      player_->Stop();
      QCoreApplication::processEvents();
    };
    for (int i = 0; i < 20; ++i) {
      cycle();
    }
    SpinFor(50);
    notifyTimes_.clear();
    [[maybe_unused]] const long rssBefore = ResidentKiB();
    const long filesBefore = OpenFileCount();
    for (int i = 0; i < c.cycles; ++i) {
      cycle();
    }
    SpinUntil([&] { return Notified() >= static_cast<std::size_t>(c.cycles); }, kLoadedMachineMs);
    SpinFor(50);
    EXPECT_EQ(Notified(), static_cast<std::size_t>(c.cycles));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (The sanitizers' allocators keep freed memory, so the figure means nothing there.)
    EXPECT_LT(ResidentKiB() - rssBefore, 4 * 1024) << "KiB resident before: " << rssBefore;
#endif
    EXPECT_EQ(OpenFileCount(), filesBefore);
  }
}

TEST(IsMidiFileNameTest, TheExtensionChoosesTheMidiBackEnd) {
  const std::pair<const char*, bool> cases[] = {
      {"/music/a.mid", true},      {"/music/A.MID", true},
      {"/music/a.Midi", true},     {"/music/karaoke.kar", true},
      {"/music/a.rmi", true},      {"/music/a.wav", false},
      {"/music/a.mid.wav", false}, {"/music.mid/readme", false},
      {"/music/mid", false},       {"", false},
  };
  for (const auto& [path, midi] : cases) {
    EXPECT_EQ(IsMidiFileName(path), midi) << path;
  }
}

// The installed General MIDI font, which the build machines have
// (timgm6mb-soundfont); empty when there is none.
std::string InstalledFont() {
  const std::vector<std::string> found = SystemSoundFonts();
  return found.empty() ? std::string() : found.front();
}

TEST(SystemSoundFontsTest, FindsTheInstalledGeneralMidiFont) {
  const std::string system = InstalledFont();
  EXPECT_FALSE(system.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(system)) << system;
}

TEST_F(PlayerTest, TheSoundFontNamedInSdlSoundfontsIsTheOneUsed) {
  const char* saved = std::getenv("SDL_SOUNDFONTS");
  const std::string restore = saved != nullptr ? saved : "";
  unsetenv("SDL_SOUNDFONTS");
  const std::string systemFont = InstalledFont();
  ASSERT_FALSE(systemFont.empty());
  // The user's own font: the system's under another name.
  const std::string chosen = dir_.File("mine.sf2");
  std::filesystem::create_symlink(systemFont, chosen);
  // The choice is read when the device opens, that is with the first player.
  player_.reset();
  setenv("SDL_SOUNDFONTS", chosen.c_str(), 1);
  player_ = MakePlayer(notifyTimes_);
  OpenFile(Make("n.mid", OneNoteMidi(300)));
  // SDL_mixer is given the font through the descriptor it was checked on.
  ASSERT_NE(Mix_GetSoundFonts(), nullptr);
  EXPECT_TRUE(std::filesystem::equivalent(Mix_GetSoundFonts(), chosen)) << Mix_GetSoundFonts();
  player_->Play();
  EXPECT_TRUE(SpinUntil([&] { return Notified() > 0; }, 6000 + kLoadedMachineMs));
  EXPECT_GT(PeakSample(Output()), kAudiblePeak);
  player_.reset();
  if (restore.empty()) {
    unsetenv("SDL_SOUNDFONTS");
  } else {
    setenv("SDL_SOUNDFONTS", restore.c_str(), 1);
  }
}

// Restores SDL_SOUNDFONTS as it was when the object goes.
class SoundFontsChoice {
 public:
  SoundFontsChoice() {
    const char* saved = std::getenv("SDL_SOUNDFONTS");
    saved_ = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
  }
  ~SoundFontsChoice() {
    if (saved_) {
      setenv("SDL_SOUNDFONTS", saved_->c_str(), 1);
    } else {
      unsetenv("SDL_SOUNDFONTS");
    }
  }
  SoundFontsChoice(const SoundFontsChoice&) = delete;
  SoundFontsChoice& operator=(const SoundFontsChoice&) = delete;

 private:
  std::optional<std::string> saved_;
};

TEST_F(PlayerTest, APipeAsTheSoundFontIsPassedOverWithoutWaiting) {
  const SoundFontsChoice restore;
  unsetenv("SDL_SOUNDFONTS");
  const std::string systemFont = InstalledFont();
  ASSERT_FALSE(systemFont.empty());
  const std::string pipe = dir_.File("pipe.sf2");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const FifoUnblocker unblocker(pipe);
  const std::string midi = Make("n.mid", OneNoteMidi(300));
  const struct {
    const char* name;
    std::string fonts;
  } cases[] = {
      {"the pipe alone: the installed font instead", pipe},
      {"the pipe, then a real font", pipe + ";" + systemFont},
      {"a folder, then the pipe: the installed font instead", dir_.Path() + ";" + pipe},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The choice is read when the device opens, that is with the first player.
    player_.reset();
    setenv("SDL_SOUNDFONTS", c.fonts.c_str(), 1);
    player_ = MakePlayer(notifyTimes_);
    notifyTimes_.clear();
    // PrepareMidi, which the saver calls after its first frame, waits on nothing
    // either.
    player_->PrepareMidi();
    OpenFile(midi);
    player_->Play();
    EXPECT_TRUE(SpinUntil([&] { return Notified() > 0; }, 6000));
    EXPECT_FALSE(unblocker.Opened()) << "waited on the pipe until its other end opened";
    EXPECT_GT(PeakSample(Output()), kAudiblePeak);
  }
  player_.reset();
}

// A font the synthesiser cannot read (garbage, cut short, of an unknown kind) is
// left out as a missing one is: judged at the device's first MIDI load and never
// again, and the next font named is used, with one line in the log for the one
// left out; with none of them left the installed font plays, with one line in
// all that names the fonts left out.
TEST_F(PlayerTest, AFontTheSynthCannotReadIsPassedOverWithOneLogLine) {
  const SoundFontsChoice restore;
  unsetenv("SDL_SOUNDFONTS");
  const std::string systemFont = InstalledFont();
  ASSERT_FALSE(systemFont.empty());
  const std::string garbage = Make("garbage.sf2", std::string(4096, 'x'));
  // A RIFF header that promises a sound font, then nothing.
  const std::string cut = Make("cut.sf2", std::string("RIFF\xff\xff\0\0sfbkLIST", 16));
  const std::string midi = Make("n.mid", OneNoteMidi(300));
  struct Case {
    const char* name;
    std::string fonts;
    std::vector<std::string> unusable;  // the fonts the log names, once each
    bool fallsBack;                     // the installed font stands in, in one line for all
  };
  const Case cases[] = {
      {"garbage alone", garbage, {garbage}, true},
      {"a font cut short alone", cut, {cut}, true},
      {"garbage and a font cut short", garbage + ";" + cut, {garbage, cut}, true},
      {"garbage, then a real font", garbage + ";" + systemFont, {garbage}, false},
      {"a real font, then garbage", systemFont + ";" + garbage, {garbage}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player_.reset();
    setenv("SDL_SOUNDFONTS", c.fonts.c_str(), 1);
    const LogCapture log;
    player_ = MakePlayer(notifyTimes_);
    notifyTimes_.clear();
    // The font loaders' own complaints are part of the font's one line. (The
    // device, which SDL's disk driver announces there, opens first.)
    OpenFile(Make("w.wav", SineWav(50)));
    EXPECT_EQ(PrintedBy([&] { player_->PrepareMidi(); }), "");
    // Three loads on one device: the fonts are judged once.
    for (int round = 0; round < 3; ++round) {
      OpenFile(midi);
    }
    const std::vector<std::string> lines = log.Of("orvalo.sound");
    ASSERT_EQ(lines.size(), c.fallsBack ? 1 : c.unusable.size()) << ::testing::PrintToString(lines);
    for (std::size_t i = 0; i < c.unusable.size(); ++i) {
      const std::string& line = lines[c.fallsBack ? 0 : i];
      EXPECT_THAT(line, HasSubstr(c.unusable[i] + " cannot be used"));
    }
    if (c.fallsBack) {
      EXPECT_THAT(lines.front(), HasSubstr("SDL_SOUNDFONTS"));
      EXPECT_THAT(lines.front(), HasSubstr("MIDI plays with " + systemFont));
    }
    player_->Play();
    EXPECT_TRUE(SpinUntil([&] { return Notified() > 0; }, 6000 + kLoadedMachineMs));
    EXPECT_GT(PeakSample(Output()), kAudiblePeak);
  }
  player_.reset();
}

TEST_F(PlayerTest, PrepareMidiLeavesTheFirstMidiSoundPlayable) {
  player_->PrepareMidi();
  EXPECT_EQ(player_->Mode(), PlayerMode::NotReady);
  SpinFor(100);
  EXPECT_EQ(Notified(), 0u);
  OpenFile(Make("n.mid", OneNoteMidi(300)));
  player_->Play();
  ASSERT_TRUE(SpinUntil([&] { return Notified() > 0; }, 6000 + kLoadedMachineMs));
  EXPECT_GT(PeakSample(Output()), kAudiblePeak);
}

}  // namespace
}  // namespace orvalo::test
