// The slide show's sound sequence, run through the saver window on a fake clock:
// ticks at their real times, sounds of scripted lengths, notifications through the
// event queue. Each row states which sound starts when.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/Handlers.h"
#include "tests/sound/FakeMediaPlayer.h"
#include "tests/support/Fakes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SaverTestEnvironment.h"
#include "tests/support/TempDir.h"
#include "usave1/TForm1.h"

namespace orvalo::test {
namespace {

using Kind = PlayerRecord::Kind;
using Plays = std::vector<std::pair<int, std::string>>;

// A time of day whose scripted draw over two or three sounds gives the second:
// (16 * 134775813 + 1) / 2^32 is just over one half.
constexpr std::uint32_t kDrawsSecondSound = 16;

enum class Ending { None, MouseButton, Key };

struct SoundFile {
  std::string name;  // a file in the test's folder
  FakeSound sound;
};

struct Row {
  const char* name;
  int pictures;
  std::vector<SoundFile> sounds;  // slots 1..n; the other slots are "Null"
  const char* options;            // section Options
  int untilMs;                    // how long the run lasts
  Plays plays;                    // (start time, file) of every sound started
  bool soundOnAtEnd;
  Ending ending = Ending::None;  // at untilMs
};

std::vector<Row> Rows() {
  const FakeSound halfSecond{500};
  const FakeSound threeSeconds{3000};
  const FakeSound twentySeconds{20000};
  FakeSound unplayable;
  unplayable.unplayable = true;
  FakeSound busy;
  busy.playFails = true;
  return {
      {"a half-second first sound plays again at the first tick",
       1,
       {{"a.wav", halfSecond}, {"b.mid", halfSecond}},
       "Sound=1\nTime=1\n",
       32000,
       {{0, "a.wav"}, {1000, "a.wav"}, {16000, "b.mid"}, {31000, "b.mid"}},
       true},
      {"a 3 s first sound still plays at the first tick; then one sound per tick",
       1,
       {{"a.wav", threeSeconds}, {"b.wav", threeSeconds}},
       "Sound=1\nTime=1\n",
       47000,
       {{0, "a.wav"}, {16000, "b.wav"}, {31000, "b.wav"}, {46000, "b.wav"}},
       true},
      {"a sound longer than the delay is never cut; the next starts at the tick after",
       1,
       {{"a.wav", twentySeconds}, {"b.wav", twentySeconds}},
       "Sound=1\nTime=1\n",
       62000,
       {{0, "a.wav"}, {31000, "b.wav"}, {61000, "b.wav"}},
       true},
      {"one sound file is played again at the first tick after each end",
       2,
       {{"a.wav", FakeSound{2000}}},
       "Sound=1\nTime=1\n",
       47000,
       {{0, "a.wav"}, {16000, "a.wav"}, {31000, "a.wav"}, {46000, "a.wav"}},
       true},
      {"a longer delay moves the second tick",
       1,
       {{"a.wav", halfSecond}, {"b.wav", halfSecond}},
       "Sound=1\nTime=4\n",
       62000,
       {{0, "a.wav"}, {1000, "a.wav"}, {61000, "b.wav"}},
       true},
      {"no pictures: the first of two sounds plays once, nothing follows",
       0,
       {{"a.wav", halfSecond}, {"b.wav", halfSecond}},
       "Sound=1\nTime=1\n",
       61000,
       {{0, "a.wav"}},
       true},
      {"sound on with every slot Null opens nothing", 1, {}, "Sound=1\nTime=1\n", 47000, {}, true},
      {"sound off plays nothing",
       1,
       {{"a.wav", halfSecond}},
       "Sound=0\nTime=1\n",
       47000,
       {},
       false},
      {"an unplayable first sound turns sound off for the run",
       1,
       {{"bad.wav", unplayable}, {"b.wav", halfSecond}},
       "Sound=1\nTime=1\n",
       47000,
       {},
       false},
      {"a later sound that cannot open turns sound off",
       1,
       {{"a.wav", halfSecond}, {"bad.wav", unplayable}},
       "Sound=1\nTime=1\n",
       47000,
       {{0, "a.wav"}, {1000, "a.wav"}},
       false},
      {"a play that fails after a good open keeps sound on and tries again at the next tick",
       1,
       {{"busy.wav", busy}, {"b.wav", halfSecond}},
       "Sound=1\nTime=1\n",
       32000,
       {{16000, "b.wav"}, {31000, "b.wav"}},
       true},
      {"a mouse button stops the playing sound before the window closes",
       1,
       {{"a.wav", twentySeconds}},
       "Sound=1\nTime=1\n",
       5000,
       {{0, "a.wav"}},
       true,
       Ending::MouseButton},
      {"a key leaves the sound to end with the window",
       1,
       {{"a.wav", twentySeconds}},
       "Sound=1\nTime=1\n",
       5000,
       {{0, "a.wav"}},
       true,
       Ending::Key},
  };
}

// The row whose name starts with `prefix`.
Row RowNamed(const std::string& prefix) {
  for (const Row& row : Rows()) {
    if (std::string(row.name).starts_with(prefix)) {
      return row;
    }
  }
  ADD_FAILURE() << "no row " << prefix;
  return {};
}

class SoundSequenceTest : public ::testing::Test {
 protected:
  void WriteSettings(const Row& row) {
    std::vector<std::string> pictures;
    for (int slot = 1; slot <= row.pictures; ++slot) {
      pictures.push_back(File("p" + std::to_string(slot) + ".bmp"));
    }
    std::vector<std::string> sounds;
    for (const SoundFile& file : row.sounds) {
      sounds.push_back(File(file.name));
    }
    for (const std::vector<std::string>* list : {&pictures, &sounds}) {
      for (const std::string& path : *list) {
        WriteFile(path, "");
      }
    }
    WriteFile(env_.SettingsFile(),
              SettingsText(row.options, FirstSlots(pictures), FirstSlots(sounds)));
  }

  // Creates the window with the fake player and runs it to row.untilMs in steps
  // of 100 ms, delivering queued events after every step and ticking at the times
  // the timer would tick.
  void Run(const Row& row) {
    WriteSettings(row);
    std::map<std::string, FakeSound> sounds;
    for (const SoundFile& file : row.sounds) {
      sounds[File(file.name)] = file.sound;
    }
    world_.random->SetTime(kDrawsSecondSound);
    SaverServices services = world_.Services();
    services.makePlayer = [this, sounds] {
      auto made = std::make_unique<FakeMediaPlayer>(sounds, record_);
      player_ = made.get();
      return std::unique_ptr<MediaPlayer>(std::move(made));
    };
    form_ = std::make_unique<TForm1>(services);
    RunGuarded(form_.get(), [&] { form_->FormCreate(); });
    form_->resize(640, 480);
    form_->show();
    ASSERT_NE(player_, nullptr);
    // The test ticks by the fake time; the real timer must not tick as well.
    const bool ticking = form_->Timer1().isActive();
    form_->Timer1().stop();

    int nextTickMs = 1000;
    for (int nowMs = 0; nowMs <= row.untilMs; nowMs += 100) {
      player_->AdvanceTo(nowMs);
      QCoreApplication::processEvents();
      if (ticking && nowMs == nextTickMs) {
        form_->Timer1Timer();
        nextTickMs += form_->State().DelayMs;
        QCoreApplication::processEvents();
      }
    }
    switch (row.ending) {
      case Ending::None:
        break;
      case Ending::MouseButton:
        QTest::mousePress(form_.get(), Qt::LeftButton);
        break;
      case Ending::Key:
        QTest::keyPress(form_.get(), Qt::Key_Space);
        break;
    }
    QCoreApplication::processEvents();
  }

  std::string File(const std::string& name) const { return env_.Folder().File(name); }

  // First, so that it outlives the window: it restores the error box and the pointer.
  SaverTestEnvironment env_;
  FakeSaverWorld world_;
  std::shared_ptr<PlayerRecord> record_ = std::make_shared<PlayerRecord>();
  FakeMediaPlayer* player_ = nullptr;
  std::unique_ptr<TForm1> form_;
};

TEST_F(SoundSequenceTest, SoundsStartAtTheRightTicks) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    record_ = std::make_shared<PlayerRecord>();
    player_ = nullptr;
    env_.errors.clear();
    Run(row);

    Plays expected;
    for (const auto& [atMs, name] : row.plays) {
      expected.emplace_back(atMs, File(name));
    }
    EXPECT_EQ(record_->Plays(), expected);
    // Nothing the tick does cuts a sound short: only the endings stop one.
    if (row.ending == Ending::None) {
      EXPECT_EQ(record_->Count(Kind::Cut), 0);
    }
    EXPECT_EQ(form_->State().SoundOn, row.soundOnAtEnd);
    // Sound failures are silent.
    EXPECT_TRUE(env_.errors.empty());
    form_.reset();
  }
}

TEST_F(SoundSequenceTest, EveryEndedSoundIsStoppedByItsNotification) {
  Run(RowNamed("a 3 s first sound"));
  // Four sounds played out; each notification stopped the player, which the
  // next tick then found stopped.
  EXPECT_EQ(record_->Count(Kind::End), 3);
  EXPECT_EQ(record_->Count(Kind::Notify), 3);
  EXPECT_EQ(record_->Count(Kind::Stop), 3);
  EXPECT_EQ(record_->Count(Kind::Cut), 0);
}

TEST_F(SoundSequenceTest, WithEverySlotNullThePlayerIsOnlyAskedItsMode) {
  const Row row{"Null", 1, {}, "Sound=1\nTime=1\n", 47000, {}, true};
  Run(row);
  EXPECT_TRUE(record_->FilesOf(Kind::Open).empty());
  EXPECT_TRUE(record_->FilesOf(Kind::OpenFailed).empty());
  // One mode query per tick, each answered "not ready".
  EXPECT_EQ(record_->Count(Kind::ModeQuery), 4);
}

TEST_F(SoundSequenceTest, AnUnplayableFirstSoundTurnsSoundOffQuietlyAndThePicturesGoOn) {
  FakeSound unplayable;
  unplayable.unplayable = true;
  const Row row{"unplayable",
                2,
                {{"bad.wav", unplayable}, {"b.wav", FakeSound{}}},
                "Sound=1\nTime=1\n",
                47000,
                {},
                false};
  LogCapture log;
  Run(row);
  EXPECT_EQ(record_->FilesOf(Kind::OpenFailed), std::vector<std::string>{File("bad.wav")});
  // Quiet on screen, one line in the log naming the file and the reason.
  const std::vector<std::string> lines = log.Of("orvalo.sound");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(File("bad.wav") + " cannot be played"), std::string::npos) << lines[0];
  EXPECT_TRUE(record_->FilesOf(Kind::Open).empty());
  // Once sound is off the player is not even asked its mode.
  EXPECT_EQ(record_->Count(Kind::ModeQuery), 0);
  EXPECT_FALSE(form_->State().SoundOn);
  EXPECT_TRUE(env_.errors.empty());
  EXPECT_FALSE(form_->lblinfo().isVisible());
  // Four ticks, four pictures: the show went on.
  EXPECT_EQ(form_->State().ColorTick, 4);
  EXPECT_GT(form_->State().PicPos, 0);
}

TEST_F(SoundSequenceTest, TheEndingsStopTheSound) {
  struct Case {
    Ending ending;
    Kind stoppedBy;  // what the player saw happen to the sound that was playing
    bool beforeTheWindowGoes;
  };
  // A mouse button stops the sound itself; a key leaves it to the window's end.
  for (const Case& c :
       {Case{Ending::MouseButton, Kind::Stop, true}, Case{Ending::Key, Kind::Cut, false}}) {
    SCOPED_TRACE(c.ending == Ending::Key ? "key" : "mouse button");
    record_ = std::make_shared<PlayerRecord>();
    Row row = RowNamed("a mouse button stops");
    row.ending = c.ending;
    Run(row);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(record_->Count(Kind::Stop) > 0, c.beforeTheWindowGoes);
    form_.reset();
    ASSERT_FALSE(record_->events.empty());
    // The sound ended before or with the window, cut while it was sounding.
    EXPECT_EQ(record_->Count(Kind::Cut), 1);
    EXPECT_EQ(record_->Count(Kind::End), 0);
    const auto stop = std::find_if(record_->events.begin(), record_->events.end(),
                                   [&](const auto& e) { return e.kind == c.stoppedBy; });
    EXPECT_NE(stop, record_->events.end());
  }
}

}  // namespace
}  // namespace orvalo::test
