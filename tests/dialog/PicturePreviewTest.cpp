// The file dialog's preview: what it loads of a file, and its loader's worker.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dialogs/PicturePreview.h"
#include "tests/picture/PictureFixtures.h"
#include "tests/support/TempDir.h"

namespace orvalo {
namespace {

using test::Bytes;
using test::WriteBytes;
using ::testing::ElementsAre;

// A camera's Exif block stating `orientation`.
Bytes Exif(std::uint16_t orientation) {
  test::ExifBlock block;
  block.entries = {test::OrientationEntry(orientation)};
  return block.Build();
}

// A case gives the picture's expected size in the preview and its full upright size. 2000x1500 is
// 4:3, so a width of 160 leaves a height of 120. Orientation 6 turns the stored 1600x1200 into
// 1200x1600, which fits as 120x160. The 100x60 picture already fits and is not enlarged.
TEST(LoadPreview, ShowsWhatTheShowWouldLoadFittedIntoTheSquare) {
  test::TempDir dir;
  // Writes the file as well as naming it, so building the table below also puts the JPEGs on disk.
  // The Exif block goes in after encoding, as an APP1 segment, and leaves the stored pixels
  // unturned.
  const auto jpeg = [&](const char* name, int width, int height, std::uint16_t orientation) {
    const std::string path = dir.File(name);
    WriteBytes(path, test::WithApp1(test::EncodeJpeg(test::PhotoLikeImage(width, height, 3)),
                                    Exif(orientation)));
    return QString::fromStdString(path);
  };
  QImage bitmap(90, 40, QImage::Format_RGB888);
  bitmap.fill(Qt::blue);
  ASSERT_TRUE(bitmap.save(QString::fromStdString(dir.File("wide.bmp")), "BMP"));
  test::WriteFile(dir.File("empty.jpg"), "");
  test::WriteFile(dir.File("broken.jpg"), "not a picture");
  test::WriteFile(dir.File("notes.txt"), "text");
  struct Case {
    const char* name;
    QString path;
    QSize image;  // invalid: no picture
    QSize size;
  };
  const Case cases[] = {
      {"a large photo, scaled down", jpeg("big.jpg", 2000, 1500, 1), {160, 120}, {2000, 1500}},
      {"a portrait photo stored on its side",
       jpeg("side.jpg", 1600, 1200, 6),
       {120, 160},
       {1200, 1600}},
      {"a small picture at its own size", jpeg("small.jpeg", 100, 60, 1), {100, 60}, {100, 60}},
      {"a bitmap", QString::fromStdString(dir.File("wide.bmp")), {90, 40}, {90, 40}},
      {"an empty JPEG file", QString::fromStdString(dir.File("empty.jpg")), {}, {}},
      {"a file the readers refuse", QString::fromStdString(dir.File("broken.jpg")), {}, {}},
      {"no picture kind", QString::fromStdString(dir.File("notes.txt")), {}, {}},
      {"missing", QString::fromStdString(dir.File("gone.jpg")), {}, {}},
      {"a folder", QString::fromStdString(dir.Path()), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PreviewPicture preview = LoadPreview(c.path, PicturePreview::kSidePx);
    // The path comes back even when there is no picture, so an answer can be matched to its
    // request.
    EXPECT_EQ(preview.path, c.path);
    if (!c.image.isValid()) {
      EXPECT_TRUE(preview.image.isNull());
    } else {
      EXPECT_EQ(preview.image.size(), c.image);
      EXPECT_EQ(preview.size, c.size);
    }
  }
}

TEST(PicturePreview, ShowsThePictureSharpAtTheScreensScale) {
  test::TempDir dir;
  const std::string path = dir.File("big.jpg");
  WriteBytes(path, test::EncodeJpeg(test::PhotoLikeImage(2000, 1500, 3)));
  QWidget window;
  // The window, as parent, deletes the preview. The callback holds `path` by reference, which
  // works because `path` is declared before the window and so outlives it.
  auto* preview = new PicturePreview([&] { return QString::fromStdString(path); }, &window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* image = preview->findChild<QLabel*>(QStringLiteral("previewImage"));
  ASSERT_NE(image, nullptr);
  const qreal ratio = image->devicePixelRatioF();
  if (std::getenv("QT_SCALE_FACTOR") != nullptr) {
    ASSERT_EQ(ratio, std::atof(std::getenv("QT_SCALE_FACTOR"))) << "the screen is scaled";
  }
  preview->Refresh();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !image->pixmap().isNull(); }, 10000))
      << "the preview never showed";
  const QPixmap shown = image->pixmap();
  EXPECT_EQ(shown.deviceIndependentSize(), QSizeF(160, 120)) << "fills the square";
  // At a ratio of 2 the pixmap must be 320x240 pixels and still measure 160x120 in layout units; a
  // 160x120 pixmap stretched over the square would look blurred.
  EXPECT_EQ(shown.size(), (QSizeF(160, 120) * ratio).toSize())
      << "one picture pixel a device pixel";
}

// A load function that holds each load until the test lets it go, and records it.
class HeldLoads {
 public:
  // The function captures `this` and runs on the loader's thread, so this object must outlive any
  // load still held.
  PreviewLoader::LoadFunction Function() {
    return [this](const QString& path) {
      std::unique_lock lock(mutex_);
      started_.push_back(path);
      changed_.notify_all();
      // Both counts only grow, so a Release made before a load starts is kept for it. With one
      // release and no load finished, 1 > 0 lets the first load through; the next then sees 1 > 1
      // and waits for a second release.
      changed_.wait(lock, [&] { return released_ > finished_; });
      // Counted before the picture is returned, so WaitFinished says that the load is through, not
      // that its picture has been given out.
      ++finished_;
      changed_.notify_all();
      PreviewPicture picture;
      picture.path = path;
      return picture;
    };
  }
  // Each wait gives up after ten seconds, false.
  [[nodiscard]] bool WaitStarted(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kDeadline, [&] { return started_.size() >= count; });
  }
  void Release() {
    const std::lock_guard lock(mutex_);
    ++released_;
    changed_.notify_all();
  }
  [[nodiscard]] bool WaitFinished(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kDeadline, [&] { return finished_ >= count; });
  }
  // A copy, since the loading thread may append as soon as the lock is gone.
  std::vector<QString> Started() {
    const std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  static constexpr std::chrono::seconds kDeadline{10};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<QString> started_;
  int released_ = 0;
  int finished_ = 0;
};

TEST(PreviewLoader, TheNewestRequestWinsAndTheGuiThreadNeverWaits) {
  HeldLoads loads;
  PreviewLoader loader(loads.Function());
  std::vector<QString> given;
  // `given` has no lock, which holds only while Loaded is emitted on this thread.
  QObject::connect(&loader, &PreviewLoader::Loaded,
                   [&](const PreviewPicture& picture) { given.push_back(picture.path); });
  loader.Request(QStringLiteral("first"));
  ASSERT_TRUE(loads.WaitStarted(1)) << "the first load never started";
  // While the first load is held, two more come; the second never loads.
  loader.Request(QStringLiteral("second"));
  loader.Request(QStringLiteral("third"));
  loads.Release();
  ASSERT_TRUE(loads.WaitStarted(2)) << "the newest request never started";
  loads.Release();
  ASSERT_TRUE(loads.WaitFinished(2)) << "the newest load never finished";
  // The first's picture, if given out at all, came before the third's.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !given.empty(); }, 10000)) << "no picture came";
  EXPECT_THAT(loads.Started(), ElementsAre("first", "third"));
  EXPECT_THAT(given, ElementsAre("third")) << "the first's picture is dropped";

  // Once idle, a request loads at once.
  loader.Request(QStringLiteral("fourth"));
  // May come before the fourth load starts; the count then holds it, with 3 releases against 2
  // loads finished.
  loads.Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return given.size() == 2; }, 10000))
      << "the request made when idle never loaded";
  EXPECT_EQ(given.back(), QStringLiteral("fourth"));
}

TEST(PreviewLoader, ALoaderGoneBeforeItsLoadEndsGetsNothing) {
  HeldLoads loads;
  bool given = false;
  {
    // The loader is destroyed at the end of this block with its load still held. Release comes
    // only afterwards, so a destructor that waited for the load would hang the test here.
    PreviewLoader loader(loads.Function());
    QObject::connect(&loader, &PreviewLoader::Loaded, [&] { given = true; });
    loader.Request(QStringLiteral("slow"));
    ASSERT_TRUE(loads.WaitStarted(1)) << "the load never started";
    loader.Request(QStringLiteral("never"));
  }
  // The load must end before the event loop runs below, or the check could pass just because
  // nothing had been posted yet.
  loads.Release();
  ASSERT_TRUE(loads.WaitFinished(1)) << "the load never finished";
  // A picture posted would be given out by the event loop's next passes.
  QCoreApplication::processEvents();
  QTest::qWait(50);
  EXPECT_FALSE(given);
  EXPECT_THAT(loads.Started(), ElementsAre("slow")) << "the waiting request is dropped too";
}

}  // namespace
}  // namespace orvalo
