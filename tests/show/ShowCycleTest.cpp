// The show's cycle without its window: what a tick leaves in the boxes, what the
// window is asked for, and what a load that fails shows.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/picture/Picture.h"
#include "tests/show/ShowPictures.h"
#include "tests/support/Fakes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SaverTestEnvironment.h"
#include "tests/support/TempDir.h"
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
  void Start(DisplayMode mode, const std::vector<std::string>& paths, QSize screen = {1024, 768}) {
    state_.FirstTick = true;
    state_.InOrder = true;
    state_.PicDisplay = mode;
    state_.ColorSet = ColorSet::BlackGraySilverWhite;
    state_.DelayMs = 15000;
    for (const std::string& path : paths) {
      if (std::filesystem::is_directory(path)) {
        state_.PicToScan.push_back({path, true});
        state_.PicScanning = true;
      } else {
        state_.PicList.Add(path);
        ++state_.PicCount;
      }
    }
    screen_->Set(screen.width(), screen.height());
    cycle_ = std::make_unique<ShowCycle>(
        state_, window_,
        ShowServices{random_, screen_, &player_, std::make_unique<test::InlineLoader>(), {}});
    started_ = cycle_->Start();
  }

  std::string File(const std::string& name) const { return env_.Folder().File(name); }

  test::SaverTestEnvironment env_;
  SaverState state_;
  RecordingWindow window_;
  test::RecordingPlayer player_;
  std::shared_ptr<test::ClockReseededDraw> random_ = std::make_shared<test::ClockReseededDraw>();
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

TEST_F(ShowCycleTest, APicInPicLoadThatFailsAfterLettingGoOfTheBackdropHasItMadeAgain) {
  // On a 200 x 100 screen both pictures cover the screen, so the second load lets
  // go of the backdrop before it fails: its size is read, its data is cut short.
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

}  // namespace
}  // namespace orvalo
