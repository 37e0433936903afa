// The show's cycle without its window: what a tick leaves in the boxes, what the
// window is asked for, and what a load that fails shows.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/picture/Picture.h"
#include "tests/show/ShowPictures.h"
#include "tests/support/Fakes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SaverTestEnvironment.h"
#include "tests/support/TempDir.h"
#include "usave1/SaverSettings.h"
#include "usave1/ShowCycle.h"

namespace orvalo {
namespace {

using test::SolidImage;
using test::WriteFile;
using test::WriteImageFile;

// Records what the cycle asks of its window.
class RecordingWindow final : public ShowWindow {
 public:
  QColor Color() const override { return color; }
  void SetColor(const QColor& c) override { color = c; }
  void SetTickInterval(int ms) override { intervals.push_back(ms); }
  void NothingToShow() override { ++nothingToShow; }
  void Repaint() override { ++repaints; }

  QColor color = Qt::black;
  std::vector<int> intervals;
  int nothingToShow = 0;
  int repaints = 0;
};

class ShowCycleTest : public testing::Test {
 protected:
  void TearDown() override {
    cycle_.reset();
    EXPECT_TRUE(env_.errors.empty()) << env_.errors.front();
  }

  // A run over `paths` as the settings would give it, on a screen of `screen`.
  void Start(DisplayMode mode, const std::vector<std::string>& paths, QSize screen = {1024, 768},
             bool inOrder = true) {
    state_.FirstTick = true;
    state_.InOrder = inOrder;
    state_.PicDisplay = mode;
    state_.ColorSet = ColorSet::BlackGraySilverWhite;
    state_.DelayMs = 15000;
    // As the settings reader lists them (AddListed): from the first folder on,
    // the entries wait for the scan.
    for (const std::string& path : paths) {
      AddListed(state_.PicList, state_.PicCount, state_.PicToScan,
                {path, std::filesystem::is_directory(path)});
    }
    state_.PicScanning = !state_.PicToScan.empty();
    screen_->Set(screen.width(), screen.height());
    cycle_ = std::make_unique<ShowCycle>(
        state_, window_,
        ShowServices{random_, screen_, &player_, std::make_unique<test::InlineLoader>(), {}});
    if (random_ == nullptr) {
      random_ = std::make_shared<test::ClockReseededDraw>();
    }
    started_ = cycle_->Start();
  }

  std::string File(const std::string& name) const { return env_.Folder().File(name); }

  test::SaverTestEnvironment env_;
  SaverState state_;
  RecordingWindow window_;
  test::RecordingPlayer player_;
  std::shared_ptr<RandomDraw> random_ = std::make_shared<test::ClockReseededDraw>();
  std::shared_ptr<test::FixedScreen> screen_ = std::make_shared<test::FixedScreen>(1024, 768);
  std::unique_ptr<ShowCycle> cycle_;
  bool started_ = false;
};

TEST_F(ShowCycleTest, EachTickShowsTheNextPictureOrTheFallbackWithOneLogLineForIt) {
  WriteImageFile(File("red.bmp"), SolidImage(100, 50, Qt::red), "BMP");
  WriteFile(File("broken.jpg"), "not a picture at all");
  WriteFile(File("empty.jpg"), "");
  WriteImageFile(File("blue.bmp"), SolidImage(20, 10, Qt::blue), "BMP");
  Start(DisplayMode::DefaultSize,
        {File("red.bmp"), File("broken.jpg"), File("empty.jpg"), File("blue.bmp")});
  ASSERT_TRUE(started_);
  struct Row {
    const char* file;
    QRect box;         // Image1 as the display step left it
    QColor middle;     // what it draws at its middle; invalid: the fallback picture
    const char* logs;  // the log line's reason; null: none
  };
  const Row rows[] = {
      {"red.bmp", {462, 359, 100, 50}, Qt::red, nullptr},
      {"broken.jpg", {476, 352, 72, 65}, {}, ""},
      {"empty.jpg", {476, 352, 72, 65}, {}, "The file holds no picture"},
      {"blue.bmp", {502, 379, 20, 10}, Qt::blue, nullptr},
      {"red.bmp", {462, 359, 100, 50}, Qt::red, nullptr},
  };
  const QRect screen(0, 0, 1024, 768);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    test::LogCapture log;
    const int repaints = window_.repaints;
    cycle_->Tick();
    EXPECT_FALSE(cycle_->Loading());
    EXPECT_EQ(window_.repaints, repaints + 1);
    const TImage& box = cycle_->Images().Image1;
    EXPECT_TRUE(box.Visible());
    EXPECT_EQ(box.BoundsRect(), row.box);
    QPoint at;
    const QImage& drawn = box.Rendered(screen, &at);
    const QPoint middle = row.box.center() - at;
    if (row.middle.isValid()) {
      EXPECT_EQ(drawn.pixelColor(middle), row.middle);
    } else {
      const QImage& fallback = FallbackPicture().Image();
      EXPECT_EQ(drawn.pixelColor(middle),
                fallback.pixelColor(row.box.center() - row.box.topLeft()));
    }
    const std::vector<std::string> lines = log.Of("orvalo.picture");
    if (row.logs == nullptr) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(File(row.file) + " shown as the fallback: " + row.logs),
                std::string::npos)
          << lines[0];
    }
  }
  // The first tick sets the interval, the colour follows the counter from the
  // first tick on (colour set 1: black for ticks 1 to 4, grey from 5).
  EXPECT_EQ(window_.intervals, std::vector<int>{15000});
  EXPECT_EQ(state_.ColorTick, 5);
  EXPECT_EQ(window_.color, QColor(128, 128, 128));
  EXPECT_EQ(window_.nothingToShow, 0);
}

TEST_F(ShowCycleTest, ARunWithNothingToShowSaysSoAtItsStartOrOnceTheScanFoundNothing) {
  struct Case {
    const char* name;
    bool folder;
  };
  for (const Case c : {Case{"no entry", false}, Case{"an empty folder", true}}) {
    SCOPED_TRACE(c.name);
    window_ = RecordingWindow();
    state_ = SaverState();
    std::vector<std::string> paths;
    if (c.folder) {
      std::filesystem::create_directories(File("empty/sub"));
      WriteFile(File("empty/sub/notes.txt"), "x");
      paths.push_back(File("empty"));
    }
    Start(DisplayMode::StretchFull, paths);
    EXPECT_EQ(started_, c.folder);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_.nothingToShow > 0; }, 10000))
        << "the window was never told";
    EXPECT_EQ(window_.nothingToShow, 1);
    EXPECT_FALSE(cycle_->Loading());
    cycle_.reset();
  }
}

TEST_F(ShowCycleTest, APicInPicLoadThatFailsShowsTheFallbackInFrontOfThePreviousPicture) {
  // On a 200 x 100 screen both pictures cover the screen, so no backdrop is made
  // for the second until it fails once its size is read (its data is cut short):
  // then the fallback, which does not cover the screen, shows the backdrop.
  WriteImageFile(File("red.bmp"), SolidImage(400, 200, Qt::red), "BMP");
  const QByteArray png = test::EncodedAs(SolidImage(400, 200, Qt::blue), "PNG");
  WriteFile(File("cut.png"),
            std::string(png.constData(), static_cast<std::size_t>(png.size() / 2)));
  Start(DisplayMode::PicInPic, {File("red.bmp"), File("cut.png")}, {200, 100});
  const QRect screen(0, 0, 200, 100);
  cycle_->Tick();
  test::LogCapture log;
  cycle_->Tick();
  // The previous picture fills the screen behind the fallback.
  const SaverImages& images = cycle_->Images();
  ASSERT_TRUE(images.image2.Visible());
  const QImage& backdrop = images.image2.Rendered(screen);
  ASSERT_FALSE(backdrop.isNull());
  EXPECT_EQ(backdrop.pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(backdrop.pixelColor(199, 99), QColor(Qt::red));
  EXPECT_EQ(images.Image1.BoundsRect(), QRect(64, 18, 72, 65));
  EXPECT_EQ(log.Of("orvalo.picture").size(), 1u);
}

TEST_F(ShowCycleTest, PicInPicSamplesTheBackdropOnlyWhenTheNextPictureLeavesItShowing) {
  // On a 200 x 100 screen: two pictures larger than it, then two that leave it
  // showing. A picture that covers the screen is decoded for its own box alone.
  // The backdrop behind a small one is the previous picture stretched, sampled
  // again from its file once the small one's size is known, or, when the previous
  // picture lay wholly within the screen, from the pixels its box drew.
  WriteImageFile(File("big1.bmp"), SolidImage(400, 200, Qt::red), "BMP");
  WriteImageFile(File("big2.bmp"), SolidImage(300, 150, Qt::green), "BMP");
  WriteImageFile(File("small.bmp"), SolidImage(20, 10, Qt::blue), "BMP");
  WriteImageFile(File("small2.bmp"), SolidImage(40, 20, Qt::yellow), "BMP");
  state_.FirstTick = true;
  state_.InOrder = true;
  state_.PicDisplay = DisplayMode::PicInPic;
  state_.DelayMs = 15000;
  for (const char* name : {"big1.bmp", "big2.bmp", "small.bmp", "small2.bmp", "big1.bmp"}) {
    state_.PicList.Add(File(name));
    ++state_.PicCount;
  }
  screen_->Set(200, 100);
  auto held = std::make_unique<test::HeldLoader>();
  test::HeldLoader& loader = *held;
  cycle_ = std::make_unique<ShowCycle>(
      state_, window_, ShowServices{random_, screen_, &player_, std::move(held), {}});
  ASSERT_TRUE(cycle_->Start());
  const auto finishAll = [&] {
    for (int i = 0; i < 10 && loader.Pending(); ++i) {
      loader.Finish();
    }
    ASSERT_FALSE(loader.Pending()) << "the loads never ended";
  };
  const QRect screen(0, 0, 200, 100);
  struct Row {
    std::vector<const char*> loads;  // the files loaded after this tick, up to the next
    QColor backdrop;                 // what image2 shows at this tick; invalid: nothing
  };
  const Row rows[] = {
      // Before the first tick: its picture, decoded ahead from the start.
      {{"big1.bmp"}, {}},
      {{"big2.bmp"}, {}},
      // The small picture leaves the backdrop showing: big2 is sampled again.
      {{"small.bmp", "big2.bmp"}, {}},
      // The small one's own pixels give the backdrop behind the next.
      {{"small2.bmp"}, Qt::green},
      {{"big1.bmp"}, Qt::blue},
      {{"big1.bmp"}, {}},
  };
  std::size_t seen = 0;
  for (std::size_t tick = 0; tick < std::size(rows); ++tick) {
    SCOPED_TRACE(tick + 1);
    const Row& row = rows[tick];
    if (tick > 0) {
      cycle_->Tick();
      ASSERT_FALSE(cycle_->Loading());
      const TImage& backdrop = cycle_->Images().image2;
      const QImage& drawn = backdrop.Rendered(screen);
      if (row.backdrop.isValid()) {
        ASSERT_FALSE(drawn.isNull());
        EXPECT_EQ(drawn.pixelColor(0, 0), row.backdrop);
        EXPECT_EQ(drawn.pixelColor(199, 99), row.backdrop);
      } else {
        EXPECT_TRUE(drawn.isNull() || backdrop.Picture().Kind() == GraphicKind::None);
      }
    }
    finishAll();
    ASSERT_EQ(loader.paths.size(), seen + row.loads.size());
    for (std::size_t i = 0; i < row.loads.size(); ++i) {
      EXPECT_EQ(loader.paths[seen + i], File(row.loads[i]));
    }
    seen = loader.paths.size();
  }
}

TEST_F(ShowCycleTest, ADecodeAheadThatEndsOnAScreenOfAnotherSizeIsMadeAgainBeforeItsTick) {
  WriteImageFile(File("red.bmp"), SolidImage(40, 30, Qt::red), "BMP");
  WriteImageFile(File("blue.bmp"), SolidImage(40, 30, Qt::blue), "BMP");
  state_.FirstTick = true;
  state_.InOrder = true;
  state_.PicDisplay = DisplayMode::StretchFull;
  for (const char* name : {"red.bmp", "blue.bmp"}) {
    state_.PicList.Add(File(name));
    ++state_.PicCount;
  }
  auto held = std::make_unique<test::HeldLoader>();
  test::HeldLoader& loader = *held;
  cycle_ = std::make_unique<ShowCycle>(
      state_, window_, ShowServices{random_, screen_, &player_, std::move(held), {}});
  ASSERT_TRUE(cycle_->Start());
  ASSERT_TRUE(loader.Pending());
  screen_->Set(800, 600);
  loader.Finish();
  // The same choice, decoded again for the screen as it is; no draw, no tick.
  ASSERT_EQ(loader.paths, (std::vector<std::string>{File("red.bmp"), File("red.bmp")}));
  EXPECT_TRUE(loader.Pending());
  EXPECT_FALSE(cycle_->NextPictureReady());
  EXPECT_EQ(state_.PicPos, 0);
  loader.Finish();
  EXPECT_TRUE(cycle_->NextPictureReady());
  cycle_->Tick();
  // The tick shows it at once, sampled for 800 x 600, and only the next picture loads.
  EXPECT_FALSE(cycle_->Loading());
  EXPECT_EQ(state_.PicPos, 1);
  EXPECT_EQ(loader.paths.size(), 3u);
  EXPECT_EQ(loader.paths.back(), File("blue.bmp"));
  const QImage& drawn = cycle_->Images().Image1.Rendered(QRect(0, 0, 800, 600));
  ASSERT_EQ(drawn.size(), QSize(800, 600));
  EXPECT_EQ(drawn.pixelColor(799, 599), QColor(Qt::red));
}

TEST_F(ShowCycleTest, DecodingAheadKeepsTheOrderOfPicturesAndSoundsTheFallbacksAndTheLog) {
  // Each tick's picture is chosen and decoded once the tick before has shown its
  // own; the show must still give what choosing and decoding at each tick gives:
  // the draws in the same sequence (picture, then sound, each tick), and the
  // picture on the disk at the tick, or the fallback with its log line.
  struct Case {
    const char* name;
    bool inOrder;
    // The listed names, in the test's folder; a name ending in "/" is a folder.
    std::vector<std::string> listed;
    // Runs just before tick `tick`, once the one before has shown its picture.
    std::function<void(int tick, const std::function<std::string(const char*)>& file)> before;
  };
  const auto write = [](const std::string& path, const QColor& color, int side = 40) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteImageFile(path, SolidImage(side, side / 2, color), "BMP");
  };
  const Case cases[] = {
      {"in list order", true, {"r.bmp", "g.bmp", "b.bmp"}, {}},
      {"at random", false, {"r.bmp", "g.bmp", "b.bmp", "y.bmp"}, {}},
      {"a file removed after its decode ahead",
       true,
       {"r.bmp", "g.bmp", "b.bmp"},
       [](int tick, const auto& file) {
         if (tick == 2) {
           std::filesystem::remove(file("g.bmp"));
         }
       }},
      {"a file rewritten after its decode ahead",
       true,
       {"r.bmp", "g.bmp", "b.bmp"},
       [&](int tick, const auto& file) {
         if (tick == 2) {
           write(file("g.bmp"), Qt::magenta, 30);
         }
       }},
      {"a file that fails, listed twice", false, {"r.bmp", "broken.bmp", "broken.bmp"}, {}},
      {"a folder, then a file", true, {"lib/", "y.bmp"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const auto file = [&](const char* name) { return dir.File(name); };
    write(file("r.bmp"), Qt::red);
    write(file("g.bmp"), Qt::green);
    write(file("b.bmp"), Qt::blue);
    write(file("y.bmp"), Qt::yellow);
    WriteFile(file("broken.bmp"), "BM not a bitmap");
    write(file("lib/10/c.bmp"), Qt::cyan);
    write(file("lib/2/b.bmp"), Qt::blue);
    write(file("lib/1.bmp"), Qt::gray);
    std::vector<std::string> paths;
    for (const std::string& name : c.listed) {
      paths.push_back(file(name.c_str()));
    }
    const std::vector<std::string> sounds = {file("s1.wav"), file("s2.wav"), file("s3.wav")};
    state_ = SaverState();
    state_.SoundOn = true;
    for (const std::string& sound : sounds) {
      WriteFile(sound, "x");
      state_.WavList.Add(sound);
      ++state_.WavCount;
    }
    random_ = std::make_shared<SeededRandomDraw>(7);
    SeededRandomDraw reference(7);
    Start(DisplayMode::DefaultSize, paths, {1024, 768}, c.inOrder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state_.PicScanning; }, 10000))
        << "the folder's scan never ended";
    int lastPos = 0;
    for (int tick = 1; tick <= 7; ++tick) {
      SCOPED_TRACE(tick);
      if (c.before) {
        c.before(tick, file);
      }
      test::LogCapture log;
      cycle_->Tick();
      ASSERT_FALSE(cycle_->Loading());
      const int pos =
          c.inOrder ? lastPos % state_.PicCount + 1 : reference.Random(state_.PicCount) + 1;
      lastPos = pos;
      EXPECT_EQ(state_.PicPos, pos);
      EXPECT_EQ(state_.CurWav, sounds[static_cast<std::size_t>(reference.Random(3))]);
      // What the disk holds at the tick, or the fallback.
      const std::string& path = state_.PicList[static_cast<std::size_t>(pos)];
      const QImage onDisk(QString::fromStdString(path));
      const TImage& box = cycle_->Images().Image1;
      const std::vector<std::string> lines = log.Of("orvalo.picture");
      if (onDisk.isNull()) {
        EXPECT_EQ(box.BoundsRect().size(), QSize(72, 65));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];
        continue;
      }
      EXPECT_TRUE(lines.empty());
      EXPECT_EQ(box.BoundsRect().size(), onDisk.size());
      QPoint at;
      const QImage& drawn = box.Rendered(QRect(0, 0, 1024, 768), &at);
      EXPECT_EQ(drawn.pixelColor(box.BoundsRect().center() - at), onDisk.pixelColor(0, 0));
    }
    if (std::string(c.listed[0]) == "lib/") {
      EXPECT_EQ(state_.PicList[1], file("lib/1.bmp"));
      EXPECT_EQ(state_.PicList[2], file("lib/2/b.bmp"));
      EXPECT_EQ(state_.PicList[3], file("lib/10/c.bmp"));
      EXPECT_EQ(state_.PicList[4], file("y.bmp"));
    }
    cycle_.reset();
  }
}

}  // namespace
}  // namespace orvalo
