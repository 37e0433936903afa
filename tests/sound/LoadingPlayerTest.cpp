// The program's player, which loads the SDL player from the sound module at its
// first use, against the module of this build and against modules that fail.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/Exception.h"
#include "platform/media/LoadingMediaPlayer.h"
#include "tests/sound/SoundFiles.h"
#include "tests/support/TempDir.h"

namespace orvalo::test {
namespace {

using ::testing::HasSubstr;

// Upper limit for waits on a notification. SpinUntil returns as soon as its condition holds, so
// only a failing run lasts this long.
constexpr int kLoadedMachineMs = 5000;

// The loader the players under test use: the paths it tries, and how often it ran.
std::vector<std::string> gModulePaths;
// Kept at file scope because the players are given the plain function CountingLoad, which cannot
// reach the fixture. The count outlives a test, so SetUp puts it back to zero.
int gLoads = 0;
SoundModule gModule;

// Returns a reference, so the result is stored in gModule, where it outlives the call. The next
// load overwrites it.
const SoundModule& CountingLoad() {
  ++gLoads;
  gModule = LoadSoundModule(gModulePaths);
  return gModule;
}

class LoadingPlayerTest : public ::testing::Test {
 protected:
  // The environment must be set before a player brings up SDL audio. The disk driver writes the
  // samples to a file, so the tests need no sound device and can measure what was played.
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", outputPath_.c_str(), 1);
    gModulePaths = {ORVALO_SOUND_MODULE};
    gLoads = 0;
  }

  // The callback captures the fixture, so a player must not outlive it; the tests keep theirs in
  // local variables.
  std::unique_ptr<MediaPlayer> MakePlayer() {
    auto player = CreateLoadingMediaPlayer(&CountingLoad);
    player->OnNotify = [this] { ++notified_; };
    return player;
  }

  std::string Make(const std::string& name, const std::string& bytes) {
    std::string path = dir_.File(name);
    WriteFile(path, bytes);
    return path;
  }

  TempDir dir_;
  // Must stay declared after dir_, because its initialiser calls dir_.File and members are
  // initialised in declaration order.
  std::string outputPath_ = dir_.File("output.raw");
  int notified_ = 0;
};

TEST_F(LoadingPlayerTest, NothingLoadsUntilAnOpenOrPrepareAndUntilThenNothingIsOpen) {
  auto player = MakePlayer();
  player->SetFileName(Make("s.wav", SineWav(100)));
  EXPECT_EQ(player->Mode(), PlayerMode::NotReady);
  for (auto call : {&MediaPlayer::Play, &MediaPlayer::Stop}) {
    try {
      ((*player).*call)();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& error) {
      EXPECT_STREQ(error.what(), "No MCI device open");
    }
  }
  EXPECT_EQ(gLoads, 0);
  EXPECT_EQ(player->Mode(), PlayerMode::NotReady);

  // Preparing loads the module but opens no file, so the mode stays NotReady, and the Open that
  // follows reuses the same load.
  player->PrepareMidi();
  EXPECT_EQ(gLoads, 1);
  EXPECT_EQ(player->Mode(), PlayerMode::NotReady);
  player->Open();
  EXPECT_EQ(gLoads, 1);
  EXPECT_EQ(player->Mode(), PlayerMode::Stopped);
}

TEST_F(LoadingPlayerTest, ForwardsTheFileNameAndEveryCallAndNotifiesOncePerPlay) {
  auto player = MakePlayer();
  // Named before the load: the module's player must get it.
  player->SetFileName(Make("s.wav", SineWav(150)));
  player->Open();
  ASSERT_EQ(player->Mode(), PlayerMode::Stopped);

  player->Play();
  EXPECT_EQ(player->Mode(), PlayerMode::Playing);
  // The notification arrives through the event loop, so the test has to process events rather than
  // sleep.
  ASSERT_TRUE(SpinUntil([this] { return notified_ == 1; }, kLoadedMachineMs));
  EXPECT_EQ(player->Mode(), PlayerMode::Stopped);
  // The sine peaks at about 16384 and silence reads 0, so 2000 proves that sound came out while
  // leaving room for changes in level.
  EXPECT_GT(PeakSample(ReadFile(outputPath_)), 2000);

  // Named after the load; a stop ends the play with its notification.
  player->SetFileName(Make("long.wav", SineWav(5000)));
  player->Open();
  player->Play();
  player->Stop();
  ASSERT_TRUE(SpinUntil([this] { return notified_ == 2; }, kLoadedMachineMs));
  EXPECT_EQ(player->Mode(), PlayerMode::Stopped);

  // The module's own errors come through unchanged.
  player->SetFileName(dir_.File("missing.wav"));
  try {
    player->Open();
    ADD_FAILURE() << "Open succeeded";
  } catch (const Exception& error) {
    EXPECT_THAT(error.what(), HasSubstr("does not exist"));
  }
  EXPECT_EQ(player->Mode(), PlayerMode::NotReady);
  // Gives a stray notification time to arrive: the failed Open must not raise the count above the
  // two finished plays.
  SpinFor(50);
  EXPECT_EQ(notified_, 2);
  EXPECT_EQ(gLoads, 1);
}

// The module of this build cut to `percent` of its length.
std::string CutModule(const std::string& path, int percent) {
  std::filesystem::copy_file(ORVALO_SOUND_MODULE, path,
                             std::filesystem::copy_options::overwrite_existing);
  // The multiplication comes first because the arithmetic is whole-numbered: 1000 bytes at 60
  // percent give 600, whereas 60 / 100 alone would be 0.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) * percent / 100);
  return path;
}

TEST_F(LoadingPlayerTest, AModuleThatCannotBeLoadedFailsEveryOpenWithTheReasonAndLoadsOnce) {
  const std::string notALibrary = Make("text.so", "not a shared object");
  const std::string pipe = dir_.File("pipe.so");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // A loader that waits on the pipe is freed by a writer coming and going, so that
  // the case fails on its reason rather than hanging the test.
  std::atomic<bool> done = false;
  std::thread unblocker([&] {
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      // With no reader on the pipe, a non-blocking open for writing fails at once and the loop
      // tries again. With a reader waiting it succeeds, and closing it gives that reader an end of
      // file.
      if (const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) {
        ::close(fd);
      }
    }
  });
  // Joins the thread on every way out of the test, exceptions included, since destroying a
  // joinable std::thread ends the program. It is declared after the flag and the thread, so it is
  // destroyed before them.
  struct Unblock {
    std::atomic<bool>& done;
    std::thread& thread;
    ~Unblock() {
      done = true;
      thread.join();
    }
  } unblock{done, unblocker};
  // An empty list of reasons marks a case whose Open must succeed; otherwise the message must
  // contain each reason listed.
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    std::vector<std::string> reasons;
  };
  const Case cases[] = {
      {"missing", {dir_.File("none.so")}, {"none.so"}},
      {"not a library", {notALibrary}, {"text.so"}},
      // A library that loads but is not the sound module.
      {"no factory", {"libm.so.6"}, {"libm.so.6 has no orvalo_sound_create_player"}},
      {"every path tried", {dir_.File("a.so"), dir_.File("b.so")}, {"a.so", "b.so"}},
      {"a pipe", {pipe}, {"pipe.so: Not a regular file"}},
      {"a folder", {dir_.Path()}, {"Not a regular file"}},
      {"empty", {Make("empty.so", "")}, {"empty.so: too short for a shared object"}},
      {"cut in its segments", {CutModule(dir_.File("cut.so"), 60)}, {"cut.so: cut short"}},
      {"cut in its section headers", {CutModule(dir_.File("tail.so"), 99)}, {"tail.so: cut short"}},
      {"the first whole one loads after", {pipe, ORVALO_SOUND_MODULE}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gModulePaths = c.paths;
    // Reset for each case, so that the check after the attempts counts this player's loads alone.
    gLoads = 0;
    auto player = MakePlayer();
    player->SetFileName(Make("s.wav", SineWav(100)));
    player->PrepareMidi();  // never throws
    if (c.reasons.empty()) {
      EXPECT_NO_THROW(player->Open());
      continue;
    }
    // PrepareMidi and both Opens share one load, so the second attempt must report the same
    // reasons from the remembered failure.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        player->Open();
        ADD_FAILURE() << "Open succeeded";
      } catch (const Exception& error) {
        EXPECT_THAT(error.what(), HasSubstr("The sound player cannot be loaded: "));
        for (const std::string& reason : c.reasons) {
          EXPECT_THAT(error.what(), HasSubstr(reason));
        }
      }
      EXPECT_EQ(player->Mode(), PlayerMode::NotReady);
    }
    EXPECT_EQ(gLoads, 1);
    EXPECT_EQ(notified_, 0);
  }
}

TEST(SoundModulePathsTest, LookNextToTheProgramFirstAndInTheInstalledFolderLast) {
  const std::vector<std::string> paths = SoundModulePaths();
  ASSERT_EQ(paths.size(), 3U);
  // The link names the running program itself, so the expected folder does not depend on the
  // working directory.
  const std::string folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  EXPECT_EQ(paths[0], folder + "/orvalo-sound.so");
  // For a program in /x/bin, the first path is /x/bin/orvalo-sound.so and the second starts with
  // /x.
  EXPECT_THAT(paths[1],
              ::testing::StartsWith(std::filesystem::path(folder).parent_path().string()));
  EXPECT_THAT(paths[1], ::testing::EndsWith("/orvalo/orvalo-sound.so"));
  EXPECT_THAT(paths[2], ::testing::EndsWith("/orvalo/orvalo-sound.so"));
  EXPECT_EQ(paths[2].front(), '/');
}

}  // namespace
}  // namespace orvalo::test
