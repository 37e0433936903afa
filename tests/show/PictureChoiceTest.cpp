// The picture choice: which entry comes next, and what the staging box holds after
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
#include "tests/support/TempDir.h"
#include "usave1/PictureChoice.h"

namespace orvalo {
namespace {

using test::ClockReseededDraw;
using test::SolidImage;
using test::TempDir;
using test::WriteFile;
using test::WriteImageFile;

TEST(IsBmpFileTest, ExtensionIsTheTextAfterTheLastDotWithNoSeparatorBehindIt) {
  struct Case {
    const char* path;
    bool bmp;
  };
  const Case cases[] = {
      {"/home/u/pictures/a.bmp", true},
      {"A.BmP", true},
      {"C:\\Pictures\\SUNSET.BMP", true},
      {"photo.bmp.jpg", false},
      {"photo.jpg.bmp", true},
      {"dir.v2/file", false},
      {"c:\\x.v\\file", false},
      {"a.bmp:x", false},
      {"a.bmp ", false},
      {".bmp", true},
      {"bmp", false},
      {"a.bm", false},
      {"a.bmpx", false},
      {"", false},
      // Only the ASCII letters are upper-cased: a dotless i is not an I, and the
      // long s is not an s.
      {"a.\xc4\xb1mp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsBmpFile(c.path), c.bmp);
  }
}

SaverState StateWith(int picCount, bool inOrder) {
  SaverState state;
  state.InOrder = inOrder;
  state.PicCount = picCount;
  for (int i = 1; i <= picCount; ++i) {
    state.PicList[static_cast<std::size_t>(i)] = "/p" + std::to_string(i) + ".bmp";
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

// The staging box and the fallback box, with picture files in a temporary folder.
class StagePictureTest : public testing::Test {
 protected:
  StagePictureTest() { imagjunk_.Assign(FallbackPicture()); }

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

  bool HoldsFallback() const {
    return Image5_.Picture().Image() == FallbackPicture().Image() &&
           Image5_.Picture().Kind() == FallbackPicture().Kind();
  }

  TempDir dir_;
  TImage Image5_;
  TImage imagjunk_;
};

TEST_F(StagePictureTest, GoodFilesLoadByTheirExtension) {
  struct Case {
    std::string path;
    GraphicKind kind;
    QColor color;
    int tolerance;
  };
  const Case cases[] = {
      {Bmp("a.bmp", Qt::red), GraphicKind::Bitmap, Qt::red, 0},
      {Bmp("b.BmP", Qt::blue), GraphicKind::Bitmap, Qt::blue, 0},
      {Jpeg("c.jpg", Qt::green), GraphicKind::Jpeg, Qt::green, 8},
      {Jpeg("d.JPEG", Qt::yellow), GraphicKind::Jpeg, Qt::yellow, 8},
      // A further extension behind ".bmp" takes the JPEG path and is read as JPEG.
      {Jpeg("photo.bmp.jpg", Qt::white), GraphicKind::Jpeg, Qt::white, 8},
      // The content decides, whatever the name says.
      {Jpeg("jpeg-inside.bmp", Qt::green), GraphicKind::Jpeg, Qt::green, 8},
      {Bmp("bitmap-inside.jpg", Qt::red), GraphicKind::Bitmap, Qt::red, 0},
      // The newer formats are held as bitmaps.
      {Written("e.png", Qt::cyan, "PNG"), GraphicKind::Bitmap, Qt::cyan, 0},
      {Written("png-inside.jpg", Qt::magenta, "PNG"), GraphicKind::Bitmap, Qt::magenta, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    test::LogCapture log;
    StagePicture(c.path, Image5_, imagjunk_);
    EXPECT_TRUE(log.Of("orvalo.picture").empty());
    ASSERT_EQ(Image5_.Picture().Kind(), c.kind);
    ASSERT_FALSE(Image5_.Picture().Image().isNull());
    EXPECT_TRUE(test::Near(Image5_.Picture().Image().pixelColor(2, 2), c.color, c.tolerance));
  }
}

TEST_F(StagePictureTest, AFileThatCannotBeLoadedStagesTheFallbackAndNothingOfTheOldPicture) {
  const std::string cutPng = dir_.File("cut.png");
  WriteImageFile(cutPng, SolidImage(8, 8, Qt::red), "PNG");
  std::filesystem::resize_file(cutPng, 40);
  std::filesystem::create_directories(dir_.File("dir.v2"));
  const std::string cases[] = {
      dir_.File("missing.jpg"),
      dir_.File("missing.bmp"),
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
      dir_.File("dir.v2"),
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    // Something else staged before, of either kind.
    StagePicture(Bmp("before.bmp", Qt::blue, 100, 90), Image5_, imagjunk_);
    ASSERT_EQ(Image5_.Picture().Width(), 100);
    test::LogCapture log;
    StagePicture(path, Image5_, imagjunk_);
    EXPECT_TRUE(HoldsFallback());
    // The window stays silent; the log has one line naming the file.
    const std::vector<std::string> lines = log.Of("orvalo.picture");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];
    EXPECT_EQ(Image5_.Picture().Width(), 72);
    EXPECT_EQ(Image5_.Picture().Height(), 65);

    StagePicture(Jpeg("before.jpg", Qt::blue, 120, 80), Image5_, imagjunk_);
    ASSERT_EQ(Image5_.Picture().Width(), 120);
    StagePicture(path, Image5_, imagjunk_);
    EXPECT_TRUE(HoldsFallback());
  }
  // The fallback box itself is never written.
  EXPECT_EQ(imagjunk_.Picture().Image(), FallbackPicture().Image());
}

TEST_F(StagePictureTest, AFileDeletedAfterItLoadedOnceShowsTheFallbackOnItsNextTurn) {
  const std::string path = Bmp("soon-gone.bmp", Qt::red);
  StagePicture(path, Image5_, imagjunk_);
  ASSERT_EQ(Image5_.Picture().Kind(), GraphicKind::Bitmap);
  std::filesystem::remove(path);
  StagePicture(path, Image5_, imagjunk_);
  EXPECT_TRUE(HoldsFallback());
}

TEST_F(StagePictureTest, NextPictureStagesTheChosenEntryThenDrawsTheNextSound) {
  SaverState state;
  state.InOrder = true;
  state.PicCount = 2;
  state.PicList[1] = Bmp("one.bmp", Qt::red, 10, 10);
  state.PicList[2] = Bmp("two.bmp", Qt::blue, 20, 10);
  state.SoundOn = true;
  state.WavCount = 3;
  state.WavList[1] = "/s1.wav";
  state.WavList[2] = "/s2.wav";
  state.WavList[3] = "/s3.mid";
  ClockReseededDraw random(1000);  // a draw over 3 gives index 2

  NextPicture(state, random, Image5_, imagjunk_);
  EXPECT_EQ(state.PicPos, 1);
  EXPECT_EQ(Image5_.Picture().Width(), 10);
  EXPECT_EQ(state.WavPos, 2);
  EXPECT_EQ(state.CurWav, "/s2.wav");

  NextPicture(state, random, Image5_, imagjunk_);
  EXPECT_EQ(state.PicPos, 2);
  EXPECT_EQ(Image5_.Picture().Width(), 20);
}

}  // namespace
}  // namespace orvalo
