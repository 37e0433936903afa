// The slide show on the saver window, offscreen: what each display mode puts on
// the screen, tick by tick, read back from the window's own pixels.
#include <gtest/gtest.h>

#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/picture/Picture.h"
#include "tests/show/ShowPictures.h"
#include "tests/support/Fakes.h"
#include "tests/support/SaverTestEnvironment.h"
#include "tests/support/TempDir.h"
#include "usave1/SaverSettings.h"
#include "usave1/TForm1.h"

namespace orvalo {
namespace {

using test::Near;
using test::SolidImage;
using test::TempDir;
using test::WriteFile;
using test::WriteImageFile;

// Primaries at full strength, so that a probe can't mistake them for the half-strength colours of
// the colour sets: kGreen is (0, 255, 0), while the third set's green is (0, 128, 0).
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kYellow(255, 255, 0);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

// A listed picture: a solid colour of a size, as a bitmap or a JPEG file, or a
// broken file.
struct Listed {
  // The colour and the size go unused for a broken entry, whose file holds plain text.
  QColor color;
  int widthPx = 0;
  int heightPx = 0;
  // Start compares this text exactly: "BMP" gives the file a .bmp name and anything else a .jpg
  // name, so a broken entry is listed as a .jpg.
  const char* format = "BMP";  // "BMP", "JPG" or "broken"
};

// Each test writes settings and picture files, builds a window on the fake world's screen through
// Start or StartListing, then calls Tick for each step of the show and probes the returned shot.
// Tests that must act before the event loop runs build the window themselves.
class SaverShowWindowTest : public testing::Test {
 protected:
  void TearDown() override {
    // The window goes first, so that an error raised while it is destroyed is still counted in the
    // check below.
    form_.reset();
    EXPECT_TRUE(env_.errors.empty()) << env_.errors.front();
  }

  // Writes the settings file with `options` and the pictures, creates the window
  // on a screen of the given size and shows it at that size.
  TForm1& Start(const std::string& options, const std::vector<Listed>& pictures, int screenW = 1024,
                int screenH = 768) {
    // The files are named by their place in the list, p1.bmp, p2.jpg and so on, and lie in the
    // environment's own folder. List order is therefore the order in which the ticks show them.
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      const Listed& p = pictures[i];
      const std::string ext = std::string(p.format) == "BMP" ? ".bmp" : ".jpg";
      paths.push_back(config_.File("p" + std::to_string(i + 1) + ext));
      if (std::string(p.format) == "broken") {
        WriteFile(paths.back(), "not a picture at all");
      } else {
        WriteImageFile(paths.back(), SolidImage(p.widthPx, p.heightPx, p.color), p.format);
      }
    }
    // The returned reference is to the window held in form_, and ends with the next start or
    // form_.reset().
    return StartListing(options, paths, screenW, screenH);
  }

  // The same with the slots' values as they stand.
  TForm1& StartListing(const std::string& options, const std::vector<std::string>& paths,
                       int screenW = 1024, int screenH = 768) {
    // Sound is off, the pictures run in list order and the mode comes from `options`. With Seq=1
    // no picture depends on a draw, so each tick's picture is known beforehand.
    WriteFile(env_.SettingsFile(), test::SettingsText("Sound=0\nSeq=1\nTime=1\n" + options,
                                                      test::FirstSlots(paths), {}));
    // The fake screen gets its size before the window is created, and the window is resized to the
    // same size. Shot relies on the two being equal.
    world_.screen->Set(screenW, screenH);
    form_ = std::make_unique<TForm1>(world_.Services());
    form_->FormCreate();
    form_->resize(screenW, screenH);
    form_->show();
    // This wait runs the event loop, so a folder scan may already have delivered entries by the
    // time the window is returned.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    return *form_;
  }

  // Calls the timer's handler directly, so a test doesn't wait out the slide delay. For plain
  // files the wait ends at once; for a folder it runs the event loop until the picture is found,
  // for at most ten seconds.
  QImage Tick() {
    form_->Timer1Timer();
    // A listed folder's scan may not have found the tick's picture yet.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form_->Loading(); }, 10000));
    return Shot();
  }
  QImage Shot() const {
    // With the shot exactly as large as the screen, a probe's coordinates are screen pixels, with
    // no scaling or offset between them.
    QImage shot = form_->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(world_.screen->PrimaryScreenSize().widthPx,
                                 world_.screen->PrimaryScreenSize().heightPx));
    return shot;
  }

  test::SaverTestEnvironment env_;
  // Refers into env_, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  const TempDir& config_ = env_.Folder();
  test::FakeSaverWorld world_;
  // Declared last, and so destroyed before world_, whose services the window was given.
  std::unique_ptr<TForm1> form_;
};

// One expected pixel, counted from the window's top left corner at (0, 0); on a 1024 x 768 screen
// the last one is (1023, 767).
struct Probe {
  QPoint at;
  QColor color;
};

// A mismatch doesn't stop the loop, so one run reports each wrong pixel with its place and both
// colours.
void ExpectPixels(const QImage& shot, const std::vector<Probe>& probes, int tolerance = 0) {
  for (const Probe& p : probes) {
    EXPECT_TRUE(Near(shot.pixelColor(p.at), p.color, tolerance))
        << "at (" << p.at.x() << ", " << p.at.y()
        << "): " << shot.pixelColor(p.at).name().toStdString() << ", expected "
        << p.color.name().toStdString();
  }
}

// The probes lie on the outermost pixels of a picture and just outside them, so a box off by one
// pixel fails.
TEST_F(SaverShowWindowTest, TheFirstTickOfEachModeOn1024By768) {
  struct Case {
    const char* name;
    std::string options;
    Listed picture;
    std::vector<Probe> probes;
  };
  // The first colour of set 3, which a centred mode shows at tick 1. The modes that ignore the set
  // are given Color=3 too, where black proves that they ignore it.
  const QColor green128(0, 128, 0);
  // Centring 100 x 50: left (1024 - 100) / 2 = 462, top (768 - 50) / 2 = 359, last pixel 462 + 99
  // = 561 and 359 + 49 = 408. For 25 x 25 the halves 499.5 and 371.5 land on 500 and 372, and the
  // last pixel is (524, 396).
  const std::vector<Case> cases = {
      {"StretchFull fills the screen",
       "Picdis=1\nColor=1\n",
       {kRed, 40, 30},
       {{{0, 0}, kRed}, {{1023, 767}, kRed}, {{512, 384}, kRed}, {{1023, 0}, kRed}}},
      {"StretchFull from a JPEG file",
       "Picdis=1\n",
       {kBlue, 33, 17, "JPG"},
       {{{0, 0}, kBlue}, {{1023, 767}, kBlue}}},
      {"DefaultSize centres the picture at its own size on the tick's colour",
       "Picdis=2\nColor=3\n",
       {kBlue, 100, 50},
       {{{462, 359}, kBlue},
        {{561, 408}, kBlue},
        {{461, 359}, green128},
        {{562, 408}, green128},
        {{462, 358}, green128},
        {{462, 409}, green128},
        {{0, 0}, green128}}},
      {"DefaultSize cuts a picture larger than the screen at its edges",
       "Picdis=2\nColor=1\n",
       {kYellow, 1500, 1000},
       {{{0, 0}, kYellow}, {{1023, 767}, kYellow}}},
      {"CustomSize 25 x 25 sits at (500, 372)",
       "Picdis=5\nColor=1\nWidth=25\nHeight=25\n",
       {kRed, 7, 3},
       {{{500, 372}, kRed},
        {{524, 396}, kRed},
        {{499, 372}, kBlack},
        {{525, 396}, kBlack},
        {{500, 371}, kBlack},
        {{524, 397}, kBlack}}},
      {"CustomSize without a size shows nothing of the picture",
       "Picdis=5\nColor=3\n",
       {kRed, 7, 3},
       {{{512, 384}, green128}, {{0, 0}, green128}}},
      {"PicInPic's first picture sits on black",
       "Picdis=3\nColor=3\n",
       {kRed, 100, 100},
       {{{462, 334}, kRed}, {{561, 433}, kRed}, {{461, 334}, kBlack}, {{0, 0}, kBlack}}},
      {"Tiled fills the top left quadrant first",
       "Picdis=4\nColor=3\n",
       {kGreen, 10, 10},
       {{{0, 0}, kGreen},
        {{511, 383}, kGreen},
        {{512, 100}, kBlack},
        {{100, 384}, kBlack},
        {{600, 600}, kBlack}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.options, {c.picture});
    // JPEG is lossy, so its colours may come back a little off; bitmaps must match exactly.
    ExpectPixels(Tick(), c.probes, std::string(c.picture.format) == "JPG" ? 8 : 0);
    // The old window is gone before the next case rewrites the settings file and sets the screen
    // again.
    form_.reset();
  }
}

// The new picture is centred at its own size while the one before it is stretched over the whole
// screen.
TEST_F(SaverShowWindowTest, PicInPicPutsThePreviousPictureBehindTheNewOne) {
  Start("Picdis=3\n", {{kRed, 100, 100}, {kBlue, 20, 10}, {kGreen, 2, 2}});
  Tick();
  // Blue, 20 x 10, starts at (1024 - 20) / 2 = 502 and (768 - 10) / 2 = 379 and ends at (521,
  // 388). Red at (501, 379) shows that the backdrop reaches right up to it.
  ExpectPixels(Tick(), {{{0, 0}, kRed},
                        {{1023, 767}, kRed},
                        {{502, 379}, kBlue},
                        {{521, 388}, kBlue},
                        {{501, 379}, kRed}});
  // Red has gone entirely: the backdrop holds one picture back, not a pile of them. Green, 2 x 2,
  // covers columns 511 and 512 and rows 383 and 384.
  ExpectPixels(Tick(), {{{0, 0}, kBlue},
                        {{1023, 767}, kBlue},
                        {{511, 383}, kGreen},
                        {{512, 384}, kGreen},
                        {{510, 383}, kBlue}});
}

TEST_F(SaverShowWindowTest, TilesFillInTheirOrderAndTheFifthTickReplacesTheFirst) {
  struct Case {
    int w, h;
    // Half the width and half the height. At 1024 x 768 the left tiles cover columns 0 to 511 and
    // the right ones 513 to 1023, leaving column 512 bare.
    int col, row;  // the uncovered column and row
  };
  for (const Case& c : {Case{1024, 768, 512, 384}, Case{800, 600, 400, 300}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    Start("Picdis=4\nColor=1\n",
          {{kRed, 30, 20}, {kGreen, 30, 20}, {kBlue, 30, 20}, {kYellow, 30, 20}, {kWhite, 30, 20}},
          c.w, c.h);
    // Tiles on the right and at the bottom begin one past the bare column and row, hence the + 1;
    // lastOfFirst is the first tile's far corner.
    const QPoint topLeft(0, 0), bottomLeft(0, c.row + 1), topRight(c.col + 1, 0),
        bottomRight(c.w - 1, c.h - 1), lastOfFirst(c.col - 1, c.row - 1);
    // One row for each tick: top left, bottom left, top right, bottom right, then top left again.
    // Earlier tiles are probed again to show that a new one leaves them standing.
    const std::vector<std::vector<Probe>> ticks = {
        {{topLeft, kRed}, {lastOfFirst, kRed}, {bottomLeft, kBlack}, {topRight, kBlack}},
        {{topLeft, kRed}, {bottomLeft, kGreen}, {{c.col - 1, c.h - 1}, kGreen}, {topRight, kBlack}},
        {{topRight, kBlue}, {{c.w - 1, c.row - 1}, kBlue}, {bottomRight, kBlack}},
        {{topLeft, kRed},
         {bottomLeft, kGreen},
         {topRight, kBlue},
         {bottomRight, kYellow},
         {{c.col + 1, c.row + 1}, kYellow}},
        {{topLeft, kWhite}, {bottomLeft, kGreen}, {topRight, kBlue}, {bottomRight, kYellow}},
    };
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      SCOPED_TRACE(i + 1);
      const QImage shot = Tick();
      ExpectPixels(shot, ticks[i]);
      // The middle column and row stay in the window's colour.
      ExpectPixels(shot, {{{c.col, 0}, kBlack},
                          {{c.col, c.h - 1}, kBlack},
                          {{0, c.row}, kBlack},
                          {{c.w - 1, c.row}, kBlack}});
    }
    form_.reset();
  }
}

TEST_F(SaverShowWindowTest, TheBackgroundFollowsTheColourSetInTheCentredModesOnly) {
  // One row for each Color value from 1 to 4, holding its four colours in the order the ticks
  // reach them.
  const std::vector<std::vector<QColor>> sets = {
      {{0, 0, 0}, {128, 128, 128}, {192, 192, 192}, {255, 255, 255}},
      {{0, 0, 128}, {0, 0, 0}, {128, 0, 128}, {128, 0, 0}},
      {{0, 128, 0}, {0, 255, 255}, {255, 0, 255}, {255, 255, 0}},
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  struct Mode {
    int picdis;
    // True for the modes whose background follows the colour set; the others must stay black under
    // each set.
    bool cycles;
  };
  for (const Mode mode :
       {Mode{2, true}, Mode{5, true}, Mode{1, false}, Mode{3, false}, Mode{4, false}}) {
    for (int set = 1; set <= 4; ++set) {
      SCOPED_TRACE(testing::Message() << "Picdis " << mode.picdis << ", Color " << set);
      Start("Picdis=" + std::to_string(mode.picdis) + "\nColor=" + std::to_string(set) +
                "\nWidth=20\nHeight=20\n",
            {{kWhite, 4, 4}});
      // One tick more than the cycle of 21, to see it start again.
      for (int tick = 1; tick <= 22; ++tick) {
        SCOPED_TRACE(tick);
        // Ticks 1 to 21 map to themselves and tick 22 to (22 - 1) % 21 + 1 = 1.
        const int ofCycle = (tick - 1) % 21 + 1;
        // The four colours last 4, 5, 5 and 7 ticks: 1 to 4, 5 to 9, 10 to 14 and 15 to 21.
        const int which = ofCycle <= 4 ? 0 : ofCycle <= 9 ? 1 : ofCycle <= 14 ? 2 : 3;
        const QColor expected = mode.cycles ? sets[set - 1][which] : kBlack;
        // The palette is enough for most ticks, so no shot is taken here; pixels are read just at
        // the first tick, the first change of colour and the restart.
        form_->Timer1Timer();
        EXPECT_EQ(form_->palette().color(QPalette::Window), expected);
        // Where no picture lies: the middle column in Tiled, and in PicInPic only
        // before the backdrop holds a picture.
        if ((mode.picdis != 1 && mode.picdis != 3 && (tick == 1 || tick == 5 || tick == 22)) ||
            (mode.picdis == 3 && tick == 1)) {
          ExpectPixels(Shot(), {{{512, 0}, expected}});
        }
      }
      form_.reset();
    }
  }
}

TEST_F(SaverShowWindowTest, RepaintsOfAnyPartDrawWhatTheBoxKeptWithoutScalingAgain) {
  Start("Picdis=1\n", {{kRed, 40, 30}, {kBlue, 40, 30}});
  Tick();
  const QRect screen(0, 0, 1024, 768);
  // A Qt cache key names one particular image: a picture scaled afresh would have another key even
  // if its pixels were the same. An unchanged key therefore proves that the kept image was reused.
  const qint64 drawn = form_->Images().Image1.Rendered(screen).cacheKey();
  form_->repaint(QRect(10, 10, 50, 50));
  form_->repaint();
  ExpectPixels(Shot(), {{{0, 0}, kRed}, {{1023, 767}, kRed}});
  EXPECT_EQ(form_->Images().Image1.Rendered(screen).cacheKey(), drawn);
  ExpectPixels(Tick(), {{{0, 0}, kBlue}, {{1023, 767}, kBlue}});
  // The next picture must replace the kept image, or the box would go on drawing the old one.
  EXPECT_NE(form_->Images().Image1.Rendered(screen).cacheKey(), drawn);
}

TEST_F(SaverShowWindowTest, ABrokenFileShowsTheFallbackPictureAndTheShowGoesOn) {
  Start("Picdis=2\nColor=3\n", {{kRed, 0, 0, "broken"}, {kBlue, 20, 20, "JPG"}});
  const QImage shot = Tick();
  // 72 x 65 centred: left 476, top 351.5 rounded to 352.
  const QImage& fallback = FallbackPicture().Image();
  ASSERT_EQ(fallback.size(), QSize(72, 65));
  // Counted so that a misplaced picture gives one failure, not up to 72 x 65 = 4680 of them.
  int differing = 0;
  for (int y = 0; y < 65; ++y) {
    for (int x = 0; x < 72; ++x) {
      differing += shot.pixelColor(476 + x, 352 + y) != fallback.pixelColor(x, y);
    }
  }
  EXPECT_EQ(differing, 0);
  // One pixel left of the picture and one above it, where the tick's colour must still show.
  ExpectPixels(shot, {{{475, 352}, {0, 128, 0}}, {{476, 351}, {0, 128, 0}}});

  ExpectPixels(Tick(), {{{502, 374}, kBlue}, {{521, 393}, kBlue}, {{501, 374}, {0, 128, 0}}}, 8);
  // The broken entry stays listed and fails again on its next turn.
  const QImage again = Tick();
  // The list has two entries, so the third tick is back at the broken one.
  EXPECT_EQ(again.pixelColor(476, 352), fallback.pixelColor(0, 0));
  EXPECT_EQ(form_->Images().Image1.BoundsRect(), QRect(476, 352, 72, 65));
}

TEST_F(SaverShowWindowTest, AFolderEntryShowsThePicturesBelowItInNaturalOrderThenTheNextEntry) {
  const std::string library = config_.File("library");
  // Written out of order on purpose. Natural order puts folder 9 before folder 10, where plain
  // text order would not. The hidden file and notes.txt hold real bitmaps in white, so their names
  // alone must keep them out; white on the screen would betray them.
  const struct {
    const char* name;
    QColor color;
  } files[] = {{"2023/10/a.bmp", kGreen},
               {"2023/9/b.bmp", kRed},
               {"2022/x.bmp", kBlue},
               {"2023/9/.hidden.bmp", kWhite},
               {"2023/9/notes.txt", kWhite}};
  for (const auto& f : files) {
    std::filesystem::create_directories(
        std::filesystem::path(library + "/" + f.name).parent_path());
    WriteImageFile(library + "/" + f.name, SolidImage(8, 8, f.color), "BMP");
  }
  const std::string after = config_.File("after.bmp");
  WriteImageFile(after, SolidImage(8, 8, kYellow), "BMP");
  StartListing("Picdis=1\n", {library + "/", after});
  // The fifth tick returns to the folder's first picture, after the entry that follows the folder.
  for (const QColor& expected : {kBlue, kRed, kGreen, kYellow, kBlue}) {
    SCOPED_TRACE(expected.name().toStdString());
    ExpectPixels(Tick(), {{{512, 384}, expected}});
  }
  // Three pictures from the folder and the single file after it.
  EXPECT_EQ(form_->State().PicCount, 4);
}

TEST_F(SaverShowWindowTest, AFolderWithNoPictureBelowItGivesNothingToShow) {
  const std::string folder = config_.File("empty");
  std::filesystem::create_directories(folder + "/sub");
  WriteFile(folder + "/.hidden.jpg", "x");
  WriteFile(folder + "/sub/notes.txt", "x");
  StartListing("Picdis=1\n", {folder});
  // No tick is called here: the end of the scan alone must stop the timer and bring up the
  // message.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->Timer1().isActive(); }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->lblinfo().isVisible(); }, 10000));
  EXPECT_EQ(form_->lblinfo().text().toStdString(), kNoPicturesText);
  ExpectPixels(Shot(), {{{10, 10}, kWhite}});
}

TEST_F(SaverShowWindowTest, PicturesOfAFolderRemovedDuringTheRunShowTheFallbackInTheirTurn) {
  const std::string library = config_.File("library");
  std::filesystem::create_directories(library + "/1");
  std::filesystem::create_directories(library + "/2");
  WriteImageFile(library + "/1/a.bmp", SolidImage(20, 20, kRed), "BMP");
  WriteImageFile(library + "/2/b.bmp", SolidImage(20, 20, kBlue), "BMP");
  StartListing("Picdis=2\nColor=3\n", {library});
  // Both pictures must be listed before one is removed; otherwise the scan might not find it, and
  // the fallback would have no turn.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->State().PicScanning; }, 10000));
  ASSERT_EQ(form_->State().PicCount, 2);
  std::filesystem::remove_all(library + "/2");

  ExpectPixels(Tick(), {{{512, 384}, kRed}});
  Tick();
  // The removed picture keeps its turn: the box has the fallback's 72 x 65 size, not 20 x 20.
  EXPECT_EQ(form_->Images().Image1.BoundsRect(), QRect(476, 352, 72, 65));
  ExpectPixels(Tick(), {{{512, 384}, kRed}});
}

TEST_F(SaverShowWindowTest, TheFirstSoundOfAListedFolderStartsOnceFoundAndTicksDrawFromAll) {
  const std::string music = config_.File("music");
  std::filesystem::create_directories(music + "/2024");
  std::filesystem::create_directories(music + "/.trash");
  // Four of the six are sounds to be found; the cover is a picture and the .trash folder is
  // hidden. The contents are a mere "x", so the choice rests on the names.
  for (const char* name :
       {"2024/b.ogg", "2024/a.mp3", "2024/c.mid", "2024/cover.jpg", ".trash/x.wav", "c.opus"}) {
    WriteFile(music + "/" + name, "x");
  }
  const std::string picture = config_.File("p.bmp");
  WriteImageFile(picture, SolidImage(8, 8, kRed), "BMP");
  WriteFile(env_.SettingsFile(),
            test::SettingsText("Sound=1\nSeq=1\nTime=1\nPicdis=1\n", test::FirstSlots({picture}),
                               test::FirstSlots({music + "/"})));
  form_ = std::make_unique<TForm1>(world_.Services());
  form_->FormCreate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->State().WavScanning; }, 10000));
  // The MIDI file found in the folder has the sound font loaded ahead of its turn.
  ASSERT_TRUE(QTest::qWaitFor([&] { return world_.player->log.size() >= 3; }, 10000))
      << testing::PrintToString(world_.player->log);
  // The whole log is compared: one sound is opened, the first in order rather than the first
  // written, and later finds don't interrupt it.
  EXPECT_EQ(world_.player->log,
            (std::vector<std::string>{"open " + music + "/2024/a.mp3", "play", "prepare midi"}));
  EXPECT_EQ(form_->State().WavCount, 4);
  // Draws over four give 0, 1, 2 and 3 at these times of day.
  std::set<std::string> drawn;
  // With the seed ms * 134775813 + 1, 8 ms gives 1078206505; times 4 and divided by 2^32 that is
  // 1, so the second sound is drawn.
  for (const std::uint32_t ms : {0u, 8u, 16u, 500000u}) {
    world_.random->SetTime(ms);
    form_->Timer1Timer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->Loading(); }, 10000));
    drawn.insert(form_->State().CurWav);
  }
  // Four ticks giving four different sounds show that each one found can be drawn, whatever order
  // they stand in.
  EXPECT_EQ(drawn, (std::set<std::string>{music + "/2024/a.mp3", music + "/2024/b.ogg",
                                          music + "/2024/c.mid", music + "/c.opus"}));
}

TEST_F(SaverShowWindowTest, ATickBeforeTheScanFoundItsPictureShowsItWhenFoundAndTicksMeanwhileGo) {
  const std::string library = config_.File("library");
  std::filesystem::create_directories(library + "/a");
  WriteImageFile(library + "/a/1.bmp", SolidImage(8, 8, kRed), "BMP");
  WriteImageFile(library + "/a/2.bmp", SolidImage(8, 8, kBlue), "BMP");
  WriteFile(env_.SettingsFile(), test::SettingsText("Sound=0\nSeq=1\nTime=1\nPicdis=1\n",
                                                    test::FirstSlots({library}), {}));
  // Built by hand because Start waits for the window to be exposed, which runs the event loop and
  // could deliver the scan's finds too early.
  form_ = std::make_unique<TForm1>(world_.Services());
  form_->FormCreate();
  // What the scan finds reaches the window through its event loop, not yet run.
  ASSERT_EQ(form_->State().PicCount, 0);
  form_->Timer1Timer();
  EXPECT_TRUE(form_->Loading());
  form_->Timer1Timer();
  form_->Timer1Timer();
  // The picture loads at once here, and a tick kept waiting would run right after.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->Loading(); }, 10000));
  // Three ticks were called but one was carried out. Had the two later ones been queued, the
  // position would have moved on to 2 and ColorTick past 1.
  EXPECT_EQ(form_->State().PicPos, 1);
  EXPECT_EQ(form_->State().LastPicPos, 1);
  EXPECT_EQ(form_->State().ColorTick, 1);
}

TEST_F(SaverShowWindowTest, TheSoundGoesOnWhileATickWaitsForTheScan) {
  const std::string library = config_.File("library");
  std::filesystem::create_directories(library + "/a");
  WriteImageFile(library + "/a/1.bmp", SolidImage(8, 8, kRed), "BMP");
  const std::string sound = config_.File("s.wav");
  WriteFile(sound, "x");
  WriteFile(env_.SettingsFile(),
            test::SettingsText("Sound=1\nSeq=1\nTime=1\nPicdis=1\n", test::FirstSlots({library}),
                               test::FirstSlots({sound})));
  // Not through Start, so that the event loop hasn't run and the picture list is still empty at
  // the first tick.
  form_ = std::make_unique<TForm1>(world_.Services());
  form_->FormCreate();
  // What the scan finds reaches the window through its event loop, not yet run:
  // this tick waits for the first picture.
  form_->Timer1Timer();
  ASSERT_EQ(form_->State().PicCount, 0);
  // Marks the current sound as ended, then empties the log so that what the next tick does stands
  // alone in it.
  world_.player->Finish();
  world_.player->log.clear();
  // A tick while the show waits restarts the sound that ended, as every tick does.
  form_->Timer1Timer();
  // With one sound listed, the restart must open that same file again, though no picture has been
  // shown yet.
  EXPECT_EQ(world_.player->log, (std::vector<std::string>{"open " + sound, "play"}));
}

}  // namespace
}  // namespace orvalo
