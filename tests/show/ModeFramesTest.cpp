// Every display mode, tick by tick, against frames kept in tests/show/frames: each
// PNG there holds one mode's frames stacked from the first tick down. The pictures
// are small patterns in which every pixel differs from its neighbours, so any change
// in which picture pixel a screen pixel takes shows as a difference.
//
// The pictures load on the saver's own worker thread, as in the program.
//
// ORVALO_WRITE_FRAMES=1 writes the frames the code draws now instead of comparing;
// a change of what the show draws must never need that.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "tests/picture/PictureFixtures.h"
#include "tests/show/ShowPictures.h"
#include "tests/support/Fakes.h"
#include "tests/support/SaverTestEnvironment.h"
#include "tests/support/TempDir.h"
#include "usave1/Display.h"
#include "usave1/TForm1.h"

namespace orvalo {
namespace {

using test::WriteFile;
using test::WriteImageFile;

constexpr int kScreenW = 160;
constexpr int kScreenH = 120;
constexpr int kTicks = 7;

// A pattern of distinct neighbouring pixels, different for each `seed`.
QImage Pattern(int widthPx, int heightPx, int seed) {
  QImage image(widthPx, heightPx, QImage::Format_RGB888);
  for (int y = 0; y < heightPx; ++y) {
    for (int x = 0; x < widthPx; ++x) {
      image.setPixelColor(x, y,
                          QColor((x * 23 + seed * 50) & 255, (y * 29 + seed * 70) & 255,
                                 ((x ^ y) * 13 + seed * 90) & 255));
    }
  }
  return image;
}

// A smooth picture for the JPEG file, whose colours survive the encoding well.
QImage Gradient(int widthPx, int heightPx) {
  QImage image(widthPx, heightPx, QImage::Format_RGB888);
  for (int y = 0; y < heightPx; ++y) {
    for (int x = 0; x < widthPx; ++x) {
      image.setPixelColor(x, y, QColor(x * 255 / widthPx, y * 255 / heightPx, 96));
    }
  }
  return image;
}

// The saver window on the world's screen of kScreenW x kScreenH, created from the
// settings written and shown.
std::unique_ptr<TForm1> ShownSaver(test::FakeSaverWorld& world) {
  world.screen->Set(kScreenW, kScreenH);
  auto form = std::make_unique<TForm1>(world.Services());
  form->FormCreate();
  form->resize(kScreenW, kScreenH);
  form->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  return form;
}

// One tick, once its picture has loaded and is shown.
void TickUntilShown(TForm1& form) {
  form.Timer1Timer();
  QElapsedTimer waited;
  waited.start();
  while (form.Loading() && waited.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  EXPECT_FALSE(form.Loading());
}

// The number of the window's pixels that differ from what the boxes of `reference`
// draw over the window's colour.
int PixelsDifferingFrom(TForm1& form, const SaverImages& reference) {
  QImage expected(kScreenW, kScreenH, QImage::Format_RGB32);
  expected.fill(form.palette().color(QPalette::Window));
  {
    QPainter painter(&expected);
    reference.stacking.Paint(painter, QRect(0, 0, kScreenW, kScreenH), 1.0);
  }
  const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
  int differing = 0;
  for (int y = 0; y < kScreenH; ++y) {
    for (int x = 0; x < kScreenW; ++x) {
      differing += shot.pixel(x, y) != expected.pixel(x, y);
    }
  }
  return differing;
}

std::string FramesFolder() {
  return std::string(ORVALO_TEST_SOURCE_DIR) + "/frames";
}

class ModeFramesTest : public testing::Test {
 protected:
  void SetUp() override {
    // Smaller and larger than the screen, odd sizes, one JPEG file and one that
    // cannot be loaded (the fallback picture).
    const std::string folder = env_.Folder().Path();
    paths_ = {folder + "/a.bmp", folder + "/b.bmp", folder + "/c.jpg", folder + "/d.bmp",
              folder + "/e.bmp"};
    WriteImageFile(paths_[0], Pattern(37, 23, 1), "BMP");
    WriteImageFile(paths_[1], Pattern(250, 170, 2), "BMP");
    WriteImageFile(paths_[2], Gradient(41, 30), "JPG");
    WriteFile(paths_[3], "no picture");
    WriteImageFile(paths_[4], Pattern(161, 9, 3), "BMP");
  }

  // The frames of `kTicks` ticks, stacked from the top.
  QImage Frames(const std::string& options) {
    WriteFile(env_.SettingsFile(), test::SettingsText("Sound=0\nSeq=1\nTime=1\n" + options,
                                                      test::FirstSlots(paths_), {}));
    world_.loaderKind = test::LoaderKind::Threaded;
    const std::unique_ptr<TForm1> form = ShownSaver(world_);
    QImage frames(kScreenW, kScreenH * kTicks, QImage::Format_RGB32);
    for (int tick = 0; tick < kTicks; ++tick) {
      TickUntilShown(*form);
      const QImage shot = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
      EXPECT_EQ(shot.size(), QSize(kScreenW, kScreenH));
      for (int y = 0; y < kScreenH; ++y) {
        std::copy_n(shot.constScanLine(y), 4 * kScreenW, frames.scanLine(tick * kScreenH + y));
      }
    }
    return frames;
  }

  test::SaverTestEnvironment env_;
  test::FakeSaverWorld world_;
  std::vector<std::string> paths_;
};

TEST_F(ModeFramesTest, EveryModeDrawsTheFramesItAlwaysHas) {
  struct Case {
    const char* name;
    std::string options;
  };
  const Case cases[] = {
      {"stretch-full", "Picdis=1\nColor=1\n"},
      {"default-size", "Picdis=2\nColor=3\n"},
      {"pic-in-pic", "Picdis=3\nColor=2\n"},
      {"tiled", "Picdis=4\nColor=1\n"},
      {"custom-size", "Picdis=5\nColor=1\nWidth=53\nHeight=31\n"},
  };
  const bool write = std::getenv("ORVALO_WRITE_FRAMES") != nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage frames = Frames(c.options);
    const QString file = QString::fromStdString(FramesFolder() + "/" + c.name + ".png");
    if (write) {
      QDir().mkpath(QString::fromStdString(FramesFolder()));
      EXPECT_TRUE(frames.save(file));
      continue;
    }
    const QImage expected = QImage(file).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(expected.size(), frames.size()) << file.toStdString();
    int differing = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < frames.height(); ++y) {
      for (int x = 0; x < frames.width(); ++x) {
        if (frames.pixel(x, y) != expected.pixel(x, y)) {
          if (differing++ == 0) {
            first = QPoint(x, y);
          }
        }
      }
    }
    EXPECT_EQ(differing, 0) << "first at (" << first.x() << ", " << first.y() % kScreenH
                            << ") of tick " << first.y() / kScreenH + 1;
  }
}

// Pictures turned by their Exif block, as cameras write them: in every mode the
// screen shows exactly what the boxes draw of the whole pictures, decoded in full,
// placed by the display step.
class TurnedFramesTest : public testing::Test {
 protected:
  void SetUp() override {
    // Each orientation larger and smaller than the screen, odd sizes.
    for (int orientation = 1; orientation <= 8; ++orientation) {
      for (const QSize size : {QSize(211, 97), QSize(45, 67)}) {
        test::ExifBlock exif;
        exif.entries = {test::OrientationEntry(static_cast<std::uint16_t>(orientation))};
        const test::Bytes jpeg = test::WithApp1(
            test::EncodeJpeg(Pattern(size.width(), size.height(), orientation)), exif.Build());
        paths_.push_back(env_.Folder().File("o" + std::to_string(orientation) + "-" +
                                            std::to_string(size.width()) + ".jpg"));
        WriteFile(paths_.back(), std::string(jpeg.begin(), jpeg.end()));
      }
    }
  }

  test::SaverTestEnvironment env_;
  test::FakeSaverWorld world_;
  std::vector<std::string> paths_;
};

TEST_F(TurnedFramesTest, EveryModeShowsWhatTheBoxesDrawOfTheWholeDecode) {
  struct Case {
    const char* name;
    DisplayMode mode;
    std::string options;
  };
  const Case cases[] = {
      {"StretchFull", DisplayMode::StretchFull, "Picdis=1\nColor=4\n"},
      {"DefaultSize", DisplayMode::DefaultSize, "Picdis=2\nColor=1\n"},
      {"PicInPic", DisplayMode::PicInPic, "Picdis=3\nColor=2\n"},
      {"Tiled", DisplayMode::Tiled, "Picdis=4\nColor=3\n"},
      {"CustomSize", DisplayMode::CustomSize, "Picdis=5\nColor=1\nWidth=171\nHeight=31\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(env_.SettingsFile(), test::SettingsText("Sound=0\nSeq=1\nTime=1\n" + c.options,
                                                      test::FirstSlots(paths_), {}));
    const std::unique_ptr<TForm1> form = ShownSaver(world_);

    // The same steps over the whole pictures.
    SaverImages reference;
    SaverState state;
    state.PicDisplay = c.mode;
    state.TileStep = 1;
    state.CustWidth = 171;
    state.CustHeight = 31;
    for (const std::string& path : paths_) {
      SCOPED_TRACE(path);
      TickUntilShown(*form);
      const DisplayHooks hooks{*world_.screen, [&] { reference.Image5.LoadFromFile(path); },
                               [](const QColor&) {}};
      DisplayStep(state, reference, hooks);
      reference.Image5.Clear();
      EXPECT_EQ(PixelsDifferingFrom(*form, reference), 0);
    }
  }
}

// PicInPic lets go of the next backdrop while a picture that covers the screen
// loads, and of the backdrop such a picture hides: whatever follows, the screen
// shows the previous picture stretched behind the new one, exactly as when every
// picture is decoded whole. A picture that fails once its size is known shows
// the fallback picture in front of that backdrop all the same.
TEST(PicInPicBackdropTest, EveryTickShowsThePreviousPictureBehindTheNewOne) {
  test::SaverTestEnvironment env;
  test::FakeSaverWorld world;
  const std::string folder = env.Folder().Path();
  const auto bmp = [&](const char* name, int w, int h, int seed) {
    WriteImageFile(folder + "/" + name, Pattern(w, h, seed), "BMP");
    return folder + "/" + name;
  };
  const std::string large1 = bmp("large1.bmp", 201, 151, 1);
  const std::string large2 = bmp("large2.bmp", kScreenW, kScreenH, 2);
  const std::string small1 = bmp("small1.bmp", 57, 33, 3);
  const std::string small2 = bmp("small2.bmp", 170, 90, 4);
  const QByteArray png = test::EncodedAs(Pattern(300, 200, 5), "PNG");
  const std::string cut = folder + "/cut.png";
  WriteFile(cut, std::string(png.constData(), static_cast<std::size_t>(png.size() / 2)));
  const std::string junk = folder + "/junk.bmp";
  WriteFile(junk, "no picture");
  const std::vector<std::string> paths = {large1, large2, small1, cut, small2, cut,
                                          large1, junk,   large2, cut, large1, small2};
  WriteFile(env.SettingsFile(),
            test::SettingsText("Sound=0\nSeq=1\nTime=1\nPicdis=3\n", test::FirstSlots(paths), {}));
  world.loaderKind = test::LoaderKind::Threaded;
  const std::unique_ptr<TForm1> form = ShownSaver(world);

  SaverImages reference;
  SaverState state;
  state.PicDisplay = DisplayMode::PicInPic;
  for (std::size_t tick = 0; tick < paths.size(); ++tick) {
    SCOPED_TRACE(testing::Message() << "tick " << tick + 1 << ", " << paths[tick]);
    TickUntilShown(*form);
    ASSERT_FALSE(form->Loading());

    const DisplayHooks hooks{*world.screen,
                             [&] {
                               try {
                                 reference.Image5.LoadFromFile(paths[tick]);
                               } catch (const std::exception&) {
                                 reference.Image5.Assign(reference.imagjunk.Picture());
                               }
                             },
                             [](const QColor&) {}};
    DisplayStep(state, reference, hooks);
    reference.Image5.Clear();
    EXPECT_EQ(PixelsDifferingFrom(*form, reference), 0);
  }
}

}  // namespace
}  // namespace orvalo
