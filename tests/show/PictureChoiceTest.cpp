// The picture choice: which entry comes next, and what the window shows after
// loading it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/picture/Picture.h"
#include "tests/show/ShowPictures.h"
#include "tests/support/ClockReseededDraw.h"
#include "tests/support/Fakes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SaverTestEnvironment.h"
#include "tests/support/TempDir.h"
#include "usave1/PictureChoice.h"
#include "usave1/TForm1.h"

namespace orvalo {
namespace {

using test::ClockReseededDraw;
using test::SolidImage;
using test::TempDir;
using test::WriteFile;
using test::WriteImageFile;

SaverState StateWith(int picCount, bool inOrder) {
  SaverState state;
  state.InOrder = inOrder;
  state.PicCount = picCount;
  for (int i = 1; i <= picCount; ++i) {
    state.PicList.Add("/p" + std::to_string(i) + ".bmp");
  }
  return state;
}

TEST(ChoosePicPosTest, InListOrderRunsThroughTheListAndStartsAgainAtOne) {
  struct Case {
    int picCount;
    std::vector<int> positions;
  };
  const Case cases[] = {
      {3, {1, 2, 3, 1, 2, 3, 1}},
      {1, {1, 1, 1}},
      {2, {1, 2, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picCount);
    SaverState state = StateWith(c.picCount, true);
    ClockReseededDraw random(1234);
    for (const int expected : c.positions) {
      ChoosePicPos(state, random);
      EXPECT_EQ(state.PicPos, expected);
      EXPECT_EQ(state.LastPicPos, expected);
    }
  }
}

// While a folder's scan still adds to the list, the choice goes over what is found
// so far, and waits where the next entry in order is not found yet.
TEST(ChoosePicPosTest, OverAGrowingListTheChoiceWaitsForTheNextEntryInOrder) {
  struct Step {
    int picCount;   // pictures found by then
    bool scanning;  // the scan still runs
    int picPos;     // 0: nothing chosen yet
  };
  struct Case {
    const char* name;
    bool inOrder;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"in order, the first picture not found yet",
       true,
       {{0, true, 0}, {0, true, 0}, {1, true, 1}}},
      {"in order, past the last found while scanning",
       true,
       {{2, true, 1}, {2, true, 2}, {2, true, 0}, {3, true, 3}, {3, false, 1}}},
      {"in order, the scan ends with nothing new",
       true,
       {{1, true, 1}, {1, true, 0}, {1, false, 1}}},
      // A draw over 3 at 1000 ms gives index 1 (see below); over 1 always 0.
      {"at random, over what is found so far", false, {{0, true, 0}, {1, true, 1}, {3, true, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaverState state = StateWith(0, c.inOrder);
    ClockReseededDraw random(1000);
    for (const Step& step : c.steps) {
      while (state.PicCount < step.picCount) {
        state.PicList.Add("/p" + std::to_string(state.PicCount + 1) + ".bmp");
        state.PicCount = state.PicList.Count();
      }
      state.PicScanning = step.scanning;
      const int lastBefore = state.LastPicPos;
      const int posBefore = state.PicPos;
      const bool chosen = ChoosePicPos(state, random);
      EXPECT_EQ(chosen, step.picPos != 0);
      if (chosen) {
        EXPECT_EQ(state.PicPos, step.picPos);
      } else {
        EXPECT_EQ(state.PicPos, posBefore);
        EXPECT_EQ(state.LastPicPos, lastBefore);
      }
    }
  }
}

TEST(ChoosePicPosTest, AtRandomThePositionIsOneMoreThanADrawOverTheCount) {
  // Draws scripted by the time of day: seed = ms * 134775813 + 1 (mod 2^32), draw =
  // seed * n >> 32. For ms 1000: seed 1631826825, times 3 is 4895480475, draw 1.
  struct Case {
    std::uint32_t ms;
    int picCount;
    int picPos;
  };
  const Case cases[] = {
      {0, 3, 1},        {1000, 3, 2},     {43200000, 3, 2},     {86399999, 3, 3},
      {12345678, 5, 4}, {12345679, 5, 4}, {37000000, 200, 151}, {37000001, 200, 158},
      {555, 1, 1},      {86399999, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ms << " ms, " << c.picCount << " pictures");
    SaverState state = StateWith(c.picCount, false);
    state.LastPicPos = 7;
    ClockReseededDraw random(c.ms);
    ChoosePicPos(state, random);
    EXPECT_EQ(state.PicPos, c.picPos);
    // The list-order cursor is left alone.
    EXPECT_EQ(state.LastPicPos, 7);
  }
}

TEST(ChoosePicPosTest, AtRandomEveryChoiceIsANewDraw) {
  SaverState state = StateWith(3, false);
  ClockReseededDraw random;
  std::vector<int> chosen;
  for (const std::uint32_t ms : {0u, 1000u, 86399999u, 1000u}) {
    random.SetTime(ms);
    ChoosePicPos(state, random);
    chosen.push_back(state.PicPos);
  }
  EXPECT_EQ(chosen, (std::vector<int>{1, 2, 3, 2}));
}

// The saver window in DefaultSize, each tick loading its picture through the
// window's own load path (the inline loader), with picture files in its folder.
// Image1 then shows the staged picture at its own size, centred.
class LoadedPictureTest : public testing::Test {
 protected:
  void TearDown() override {
    form_.reset();
    EXPECT_TRUE(env_.errors.empty()) << env_.errors.front();
  }

  std::string Bmp(const std::string& name, const QColor& color, int w = 8, int h = 6) {
    WriteImageFile(dir_.File(name), SolidImage(w, h, color), "BMP");
    return dir_.File(name);
  }
  std::string Jpeg(const std::string& name, const QColor& color, int w = 16, int h = 8) {
    WriteImageFile(dir_.File(name), SolidImage(w, h, color), "JPG");
    return dir_.File(name);
  }
  std::string Written(const std::string& name, const QColor& color, const char* format) {
    WriteImageFile(dir_.File(name), SolidImage(8, 6, color), format);
    return dir_.File(name);
  }
  std::string Raw(const std::string& name, const std::string& bytes) {
    WriteFile(dir_.File(name), bytes);
    return dir_.File(name);
  }

  // Starts the show on `paths` in list order, with `options` added to the settings.
  void Start(const std::vector<std::string>& paths, const std::string& options = "") {
    WriteFile(env_.SettingsFile(),
              test::SettingsText("Seq=1\nTime=1\nPicdis=2\nColor=1\n" + options,
                                 test::FirstSlots(paths), {}));
    form_ = std::make_unique<TForm1>(world_.Services());
    form_->FormCreate();
    form_->resize(1024, 768);
  }

  // One tick: the next entry loaded and shown.
  void Tick() { form_->Timer1Timer(); }

  const TImage& Shown() const { return form_->Images().Image1; }
  // The colour the screen shows at (x, y) of the shown picture.
  QColor At(int x, int y) const {
    return form_->grab().toImage().pixelColor(Shown().Left + x, Shown().Top + y);
  }

  bool ShowsFallback() const {
    const TPicture& fallback = FallbackPicture();
    if (Shown().Picture().Kind() != fallback.Kind() ||
        Shown().BoundsRect().size() != fallback.Image().size()) {
      return false;
    }
    const QImage shot = form_->grab().toImage();
    for (int y = 0; y < fallback.Height(); ++y) {
      for (int x = 0; x < fallback.Width(); ++x) {
        if (shot.pixelColor(Shown().Left + x, Shown().Top + y) !=
            fallback.Image().pixelColor(x, y)) {
          return false;
        }
      }
    }
    return true;
  }

  test::SaverTestEnvironment env_;
  TempDir dir_;
  test::FakeSaverWorld world_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(LoadedPictureTest, GoodFilesLoadByTheirExtension) {
  struct Case {
    std::string path;
    GraphicKind kind;
    QColor color;
    int tolerance;
  };
  const std::vector<Case> cases = {
      {Bmp("a.bmp", Qt::red), GraphicKind::Other, Qt::red, 0},
      {Bmp("b.BmP", Qt::blue), GraphicKind::Other, Qt::blue, 0},
      {Jpeg("c.jpg", Qt::green), GraphicKind::Jpeg, Qt::green, 8},
      {Jpeg("d.JPEG", Qt::yellow), GraphicKind::Jpeg, Qt::yellow, 8},
      // A further extension behind ".bmp" takes the JPEG path and is read as JPEG.
      {Jpeg("photo.bmp.jpg", Qt::white), GraphicKind::Jpeg, Qt::white, 8},
      // The content decides, whatever the name says.
      {Jpeg("jpeg-inside.bmp", Qt::green), GraphicKind::Jpeg, Qt::green, 8},
      {Bmp("bitmap-inside.jpg", Qt::red), GraphicKind::Other, Qt::red, 0},
      // The newer formats are held as bitmaps.
      {Written("e.png", Qt::cyan, "PNG"), GraphicKind::Other, Qt::cyan, 0},
      {Written("png-inside.jpg", Qt::magenta, "PNG"), GraphicKind::Other, Qt::magenta, 0},
  };
  std::vector<std::string> paths;
  for (const Case& c : cases) {
    paths.push_back(c.path);
  }
  Start(paths);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    test::LogCapture log;
    Tick();
    EXPECT_TRUE(log.Of("orvalo.picture").empty());
    ASSERT_EQ(Shown().Picture().Kind(), c.kind);
    ASSERT_FALSE(Shown().Picture().Image().isNull());
    EXPECT_TRUE(test::Near(At(2, 2), c.color, c.tolerance));
  }
}

TEST_F(LoadedPictureTest, AFileThatCannotBeLoadedShowsTheFallbackAndNothingOfTheOldPicture) {
  const std::string cutPng = dir_.File("cut.png");
  WriteImageFile(cutPng, SolidImage(8, 8, Qt::red), "PNG");
  std::filesystem::resize_file(cutPng, 40);
  std::filesystem::create_directories(dir_.File("dir.v2"));
  const std::string cases[] = {
      Raw("missing.jpg", "gone before its turn"),
      Raw("missing.bmp", "gone before its turn"),
      Raw("garbage.jpg", "this is not a picture"),
      Raw("garbage.bmp", "BM but nothing else"),
      Raw("empty.jpg", ""),
      Raw("empty.bmp", ""),
      cutPng,
      Raw("garbage.webp", std::string("RIFF\x10\0\0\0WEBPVP8 nothing", 23)),
      Raw("cut.gif", std::string("GIF89a\x10\0\x10\0", 10)),
      Raw("cut.heic", std::string("\0\0\0\x18"
                                  "ftypheic\0\0\0\0mif1heic",
                                  24)),
      Raw("sound.wav", "RIFF"),
      Raw("dir.v2/noextension", "data"),
      Raw("folder.jpg", "a folder before its turn"),
  };
  // Each bad file follows a good one of either kind, larger than the fallback.
  const std::string bitmapBefore = Bmp("before.bmp", Qt::blue, 100, 90);
  const std::string jpegBefore = Jpeg("before.jpg", Qt::blue, 120, 80);
  std::vector<std::string> paths;
  for (const std::string& path : cases) {
    paths.insert(paths.end(), {bitmapBefore, path, jpegBefore, path});
  }
  Start(paths);
  // A listed file must exist when the show starts; it may go, or a folder take its
  // place, while the show runs.
  std::filesystem::remove(dir_.File("missing.jpg"));
  std::filesystem::remove(dir_.File("missing.bmp"));
  std::filesystem::remove(dir_.File("folder.jpg"));
  std::filesystem::create_directories(dir_.File("folder.jpg"));
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    Tick();
    ASSERT_EQ(Shown().BoundsRect().size(), QSize(100, 90));
    test::LogCapture log;
    Tick();
    EXPECT_TRUE(ShowsFallback());
    // The window stays silent; the log has one line naming the file.
    const std::vector<std::string> lines = log.Of("orvalo.picture");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];

    Tick();
    ASSERT_EQ(Shown().BoundsRect().size(), QSize(120, 80));
    Tick();
    EXPECT_TRUE(ShowsFallback());
  }
  // The fallback box itself is never written.
  EXPECT_EQ(form_->Images().imagjunk.Picture().Image(), FallbackPicture().Image());
}

TEST_F(LoadedPictureTest, TransparentPartsShowTheColourBehindThePicture) {
  // Left half clear, right half opaque red.
  QImage half(10, 10, QImage::Format_ARGB32);
  half.fill(Qt::transparent);
  for (int y = 0; y < 10; ++y) {
    for (int x = 5; x < 10; ++x) {
      half.setPixel(x, y, qRgb(255, 0, 0));
    }
  }
  const std::string path = dir_.File("half.png");
  ASSERT_TRUE(half.save(QString::fromStdString(path), "PNG"));
  struct Case {
    const char* name;
    const char* options;
    QColor behind;
  };
  const Case cases[] = {
      // The centred modes set the colour set's colour of the tick first.
      {"own size, green set", "Picdis=2\nColor=3\n", QColor(0, 128, 0)},
      // A stretched picture fills the window, which keeps its colour.
      {"stretched", "Picdis=1\nColor=3\n", QColor(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(env_.SettingsFile(), test::SettingsText(std::string("Seq=1\nTime=1\n") + c.options,
                                                      test::FirstSlots({path}), {}));
    form_ = std::make_unique<TForm1>(world_.Services());
    form_->FormCreate();
    form_->resize(1024, 768);
    Tick();
    const QImage shot = form_->grab().toImage();
    const QRect shown = Shown().BoundsRect();
    EXPECT_EQ(shot.pixelColor(shown.left() + shown.width() / 10, shown.center().y()), c.behind);
    EXPECT_EQ(shot.pixelColor(shown.right() - shown.width() / 10, shown.center().y()),
              QColor(255, 0, 0));
  }
}

TEST_F(LoadedPictureTest, AFileDeletedAfterItLoadedOnceShowsTheFallbackOnItsNextTurn) {
  const std::string path = Bmp("soon-gone.bmp", Qt::red);
  Start({path});
  Tick();
  ASSERT_EQ(Shown().Picture().Kind(), GraphicKind::Other);
  std::filesystem::remove(path);
  Tick();
  EXPECT_TRUE(ShowsFallback());
}

TEST_F(LoadedPictureTest, EachTickShowsTheChosenEntryThenDrawsTheNextSound) {
  const std::string one = Bmp("one.bmp", Qt::red, 10, 10);
  const std::string two = Bmp("two.bmp", Qt::blue, 20, 10);
  const std::vector<std::string> sounds = {Raw("s1.wav", "RIFF"), Raw("s2.wav", "RIFF"),
                                           Raw("s3.mid", "MThd")};
  WriteFile(env_.SettingsFile(),
            test::SettingsText("Seq=1\nTime=1\nPicdis=2\nColor=1\nSound=1\n",
                               test::FirstSlots({one, two}), test::FirstSlots(sounds)));
  world_.random->SetTime(1000);  // a draw over 3 gives index 2
  form_ = std::make_unique<TForm1>(world_.Services());
  form_->FormCreate();
  form_->resize(1024, 768);

  Tick();
  EXPECT_EQ(form_->State().PicPos, 1);
  EXPECT_EQ(Shown().BoundsRect().size(), QSize(10, 10));
  EXPECT_EQ(form_->State().WavPos, 2);
  EXPECT_EQ(form_->State().CurWav, sounds[1]);

  Tick();
  EXPECT_EQ(form_->State().PicPos, 2);
  EXPECT_EQ(Shown().BoundsRect().size(), QSize(20, 10));
}

}  // namespace
}  // namespace orvalo
