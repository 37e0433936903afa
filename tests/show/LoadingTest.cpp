// Pictures loading beside the show: the worker thread's loader, and the saver
// window's ticks while a load is held open.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/Exception.h"
#include "platform/picture/Picture.h"
#include "platform/picture/PictureLoader.h"
#include "tests/show/ShowPictures.h"
#include "tests/support/Fakes.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/SaverTestEnvironment.h"
#include "tests/support/TempDir.h"
#include "usave1/TForm1.h"

namespace orvalo {
namespace {

using test::SolidImage;
using test::TempDir;
using test::WriteFile;
using test::WriteImageFile;

// Runs the event loop until `done` or ten seconds have passed.
template <typename Done>
bool WaitUntil(Done done) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return done();
}

// A load for one box that draws the whole picture at its own size.
LoadRequest WholePicture() {
  LoadRequest request;
  request.layout = [](QSize upright) {
    const QRect all(QPoint(0, 0), upright);
    return std::vector<DrawnBox>{{all, all, false}};
  };
  return request;
}

TEST(ThreadPictureLoaderTest, DeliversEachResultOnTheGuiThreadOneLoadAfterAnother) {
  TempDir dir;
  WriteImageFile(dir.File("a.jpg"), SolidImage(40, 30, Qt::red), "JPG");
  WriteImageFile(dir.File("b.bmp"), SolidImage(7, 5, Qt::blue), "BMP");
  WriteFile(dir.File("c.jpg"), "no picture");
  struct Case {
    std::string file;
    bool loads;
    QSize size;
  };
  const Case cases[] = {{"a.jpg", true, {40, 30}},
                        {"b.bmp", true, {7, 5}},
                        {"c.jpg", false, {}},
                        {"missing.bmp", false, {}},
                        {"a.jpg", true, {40, 30}}};
  const std::unique_ptr<PictureLoader> loader = CreateThreadPictureLoader();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::optional<DrawnPicture> result;
    bool onGuiThread = false;
    loader->Load(dir.File(c.file), WholePicture(), [&](const DrawnPicture& loaded) {
      onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
      result = loaded;
    });
    // Never inside Load: the GUI thread goes on first.
    EXPECT_FALSE(result.has_value());
    ASSERT_TRUE(WaitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(onGuiThread);
    EXPECT_EQ(result->loaded, c.loads);
    if (c.loads) {
      EXPECT_EQ(result->upright, c.size);
      ASSERT_EQ(result->drawn.size(), 1u);
      EXPECT_EQ(result->drawn[0].image.image.size(), c.size);
    } else {
      EXPECT_FALSE(result->failure.empty());
    }
  }
}

TEST(ThreadPictureLoaderTest, AnAbandonedLoadNeverReportsBack) {
  TempDir dir;
  WriteImageFile(dir.File("big.jpg"), SolidImage(2000, 1500, Qt::green), "JPG");
  WriteImageFile(dir.File("small.bmp"), SolidImage(3, 3, Qt::green), "BMP");
  bool reported = false;
  {
    const std::unique_ptr<PictureLoader> loader = CreateThreadPictureLoader();
    loader->Load(dir.File("big.jpg"), WholePicture(),
                 [&](const DrawnPicture&) { reported = true; });
  }
  // A second loader's result comes after whatever the first one could have sent.
  bool second = false;
  const std::unique_ptr<PictureLoader> loader = CreateThreadPictureLoader();
  loader->Load(dir.File("big.jpg"), WholePicture(), [&](const DrawnPicture&) { second = true; });
  ASSERT_TRUE(WaitUntil([&] { return second; }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(reported);
}

TEST(ThreadPictureLoaderTest, AnErrorWhereTheResultArrivesIsShownWhereTheWindowsErrorsGo) {
  TempDir dir;
  WriteImageFile(dir.File("a.bmp"), SolidImage(4, 3, Qt::red), "BMP");
  std::vector<std::string> shown;
  const std::unique_ptr<PictureLoader> loader = CreateThreadPictureLoader(
      {}, [&](const QString&, const QString& text) { shown.push_back(text.toStdString()); });
  for (int round = 1; round <= 2; ++round) {
    bool arrived = false;
    loader->Load(dir.File("a.bmp"), WholePicture(), [&](const DrawnPicture&) {
      arrived = true;
      throw Exception("The display step failed");
    });
    ASSERT_TRUE(WaitUntil([&] { return arrived; })) << "load " << round << " never arrived";
  }
  // Shown once each, and the loader goes on.
  EXPECT_EQ(shown,
            (std::vector<std::string>{"The display step failed.", "The display step failed."}));
}

// The saver window with a loader that finishes only when the test says.
class HeldLoadTest : public testing::Test {
 protected:
  void TearDown() override {
    form_.reset();
    EXPECT_TRUE(env_.errors.empty()) << env_.errors.front();
  }

  void Start(const std::string& options, const std::vector<QColor>& colors) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < colors.size(); ++i) {
      paths.push_back(env_.Folder().File("p" + std::to_string(i + 1) + ".bmp"));
      WriteImageFile(paths.back(), SolidImage(100, 50, colors[i]), "BMP");
    }
    WriteFile(env_.SettingsFile(), test::SettingsText("Sound=0\nSeq=1\nTime=1\n" + options,
                                                      test::FirstSlots(paths), {}));
    world_.loaderKind = test::LoaderKind::Held;
    form_ = std::make_unique<TForm1>(world_.Services());
    form_->FormCreate();
    form_->resize(1024, 768);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }

  QColor At(int x, int y) const { return form_->grab().toImage().pixelColor(x, y); }

  test::SaverTestEnvironment env_;
  test::FakeSaverWorld world_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(HeldLoadTest, TicksDueDuringALoadWaitAsOneThatRunsRightAfterTheDisplayStep) {
  // DefaultSize with colour set 1; 100 x 50 centred covers (462, 359) to (561, 408).
  Start("Picdis=2\nColor=1\n", {Qt::red, Qt::green, Qt::blue});
  test::HeldLoader& loader = *world_.loader;
  struct Row {
    int ticksDuringLoad;  // further ticks that come due while the load is held
    int loads;            // loads started, once the held one is finished
    int colorTick;
    QColor picture;  // what the screen shows then
    bool waited;     // a waiting tick ran and waits for the next load
  };
  const Row rows[] = {
      {0, 2, 1, Qt::red, false},
      {3, 3, 3, Qt::green, true},
      {1, 4, 4, Qt::blue, true},
      {0, 5, 4, Qt::red, false},
  };
  // The first picture is decoded ahead, from the start.
  EXPECT_EQ(loader.loads, 1);
  form_->Timer1Timer();
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "load " << loader.loads);
    ASSERT_TRUE(loader.Pending());
    const QColor before = At(512, 384);
    for (int i = 0; i < row.ticksDuringLoad; ++i) {
      form_->Timer1Timer();
    }
    // While the load runs the screen keeps what it showed.
    EXPECT_EQ(At(512, 384), before);
    EXPECT_TRUE(form_->Loading());
    loader.Finish();
    EXPECT_EQ(loader.loads, row.loads);
    EXPECT_EQ(form_->State().ColorTick, row.colorTick);
    EXPECT_EQ(At(512, 384), row.picture);
    // The next picture's load starts as soon as this one is shown.
    EXPECT_TRUE(loader.Pending());
    EXPECT_EQ(form_->Loading(), row.waited);
    if (!row.waited) {
      form_->Timer1Timer();
    }
  }
  // Every load got the entry its tick chose, in list order.
  const std::vector<std::string> expected = {
      env_.Folder().File("p1.bmp"), env_.Folder().File("p2.bmp"), env_.Folder().File("p3.bmp"),
      env_.Folder().File("p1.bmp"), env_.Folder().File("p2.bmp")};
  EXPECT_EQ(loader.paths, expected);
}

TEST_F(HeldLoadTest, TheColourCycleRunsByTheTicksThatRanWhateverCameDueDuringLoads) {
  Start("Picdis=2\nColor=1\n", {Qt::white});
  test::HeldLoader& loader = *world_.loader;
  const QColor colors[] = {{0, 0, 0}, {128, 128, 128}, {192, 192, 192}, {255, 255, 255}};
  for (int tick = 1; tick <= 22; ++tick) {
    SCOPED_TRACE(tick);
    // Each pass is one tick that ran: started by the timer, or the tick that waited.
    if (!form_->Loading()) {
      form_->Timer1Timer();
    }
    const int ofCycle = (tick - 1) % 21 + 1;
    EXPECT_EQ(form_->State().ColorTick, ofCycle);
    // Every other load sees two more ticks come due; one of them waits.
    if (tick % 2 == 0) {
      form_->Timer1Timer();
      form_->Timer1Timer();
    }
    loader.Finish();
    const int which = ofCycle <= 4 ? 0 : ofCycle <= 9 ? 1 : ofCycle <= 14 ? 2 : 3;
    EXPECT_EQ(form_->palette().color(QPalette::Window), colors[which]);
  }
}

TEST_F(HeldLoadTest, ALoadThatFailsOnTheWorkerShowsTheFallbackPicture) {
  Start("Picdis=2\nColor=3\n", {Qt::red, Qt::blue});
  test::HeldLoader& loader = *world_.loader;
  form_->Timer1Timer();
  loader.Finish();
  form_->Timer1Timer();
  loader.Fail();
  // 72 x 65 centred on 1024 x 768: left 476, top 351.5 rounded to 352.
  EXPECT_EQ(form_->Images().Image1.BoundsRect(), QRect(476, 352, 72, 65));
  const QImage shot = form_->grab().toImage();
  const QImage& fallback = FallbackPicture().Image();
  int differing = 0;
  for (int y = 0; y < 65; ++y) {
    for (int x = 0; x < 72; ++x) {
      differing += shot.pixelColor(476 + x, 352 + y) != fallback.pixelColor(x, y);
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST_F(HeldLoadTest, ALoadSampledForAScreenThatChangedSizeMeanwhileIsMadeAgain) {
  Start("Picdis=1\n", {Qt::red, Qt::blue});
  test::HeldLoader& loader = *world_.loader;
  form_->Timer1Timer();
  ASSERT_TRUE(loader.Pending());
  world_.screen->Set(800, 600);
  loader.Finish();
  // The same entry again, for the screen as it is now; no new choice was made.
  EXPECT_EQ(loader.loads, 2);
  EXPECT_TRUE(loader.Pending());
  EXPECT_TRUE(form_->Loading());
  EXPECT_EQ(loader.paths[1], loader.paths[0]);
  EXPECT_EQ(form_->State().PicPos, 1);
  loader.Finish();
  EXPECT_FALSE(form_->Loading());
  const QImage& drawn = form_->Images().Image1.Rendered(QRect(0, 0, 800, 600));
  ASSERT_EQ(drawn.size(), QSize(800, 600));
  EXPECT_EQ(drawn.pixel(799, 599), qRgb(255, 0, 0));
}

TEST_F(HeldLoadTest, EndingTheRunDuringALoadAbandonsIt) {
  Start("Picdis=1\n", {Qt::red});
  form_->Timer1Timer();
  ASSERT_TRUE(world_.loader->Pending());
  form_->FormKeyDown();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_FALSE(form_->Timer1().isActive());
  // The loader went with the run; a tick still queued starts nothing.
  world_.loader = nullptr;
  form_->Timer1Timer();
  QCoreApplication::processEvents();
}

// Bytes the heap has mapped for large blocks, such as a decoded picture's rows.
std::size_t LargeBlockBytes() {
  return mallinfo2().hblkhd;
}

TEST(ThreadLoadedShowTest, ClosingTheWindowDuringADecodeStopsTheDecoderAndFreesItsMemory) {
  test::SaverTestEnvironment env;
  // 24 MP: its rows alone are 69 MiB, and decoding them takes far longer than
  // the window takes to close once the load has started.
  const std::string path = env.Folder().File("large.jpg");
  WriteImageFile(path, SolidImage(6000, 4000, Qt::darkCyan), "JPG");
  WriteFile(env.SettingsFile(),
            test::SettingsText("Sound=0\nSeq=1\nTime=1\nPicdis=1\n", test::FirstSlots({path}), {}));
  test::FakeSaverWorld world;
  world.loaderKind = test::LoaderKind::Threaded;
  std::atomic<bool> started{false};
  std::atomic<bool> ended{false};
  std::mutex mutex;
  std::optional<DrawnPicture> finished;
  world.probe.started = [&] { started = true; };
  world.probe.finished = [&](const DrawnPicture& loaded) {
    const std::lock_guard lock(mutex);
    finished = loaded;
  };
  world.probe.ended = [&] { ended = true; };

  auto form = std::make_unique<TForm1>(world.Services());
  form->FormCreate();
  form->resize(1024, 768);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  const std::size_t before = LargeBlockBytes();
  form->Timer1Timer();
  ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
  form->close();
  ASSERT_TRUE(WaitUntil([&] { return ended.load(); }));

  const std::lock_guard lock(mutex);
  ASSERT_TRUE(finished.has_value());
  // The decoder stopped at the cancel, and the load failed on it rather than
  // giving a picture nobody shows.
  EXPECT_FALSE(finished->loaded);
  EXPECT_TRUE(finished->drawn.empty());
  EXPECT_NE(finished->failure.find("cancelled"), std::string::npos) << finished->failure;
  finished.reset();
  // Nothing of the decode is left on the heap.
  EXPECT_LT(LargeBlockBytes(), before + (std::size_t{8} << 20));
  form.reset();
  EXPECT_TRUE(env.errors.empty()) << env.errors.front();
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// A picture whose JPEG file is large for its size: neighbouring pixels all differ.
QImage Busy(int widthPx, int heightPx, int seed) {
  QImage image(widthPx, heightPx, QImage::Format_RGB888);
  for (int y = 0; y < heightPx; ++y) {
    uchar* line = image.scanLine(y);
    for (int x = 0; x < widthPx; ++x) {
      line[3 * x] = static_cast<uchar>(x * 7 ^ y * 13);
      line[3 * x + 1] = static_cast<uchar>((x + seed) * (y + 3));
      line[3 * x + 2] = static_cast<uchar>(x * y >> 4);
    }
  }
  return image;
}

TEST(ThreadLoadedShowTest, TicksInTheirSteadyStateFaultNoNewPages) {
  // Pictures of different sizes, larger and smaller than the screen, in every mode:
  // once the first ticks have made the memory a tick needs, later ticks reuse it.
  // Every block from 128 KiB on is mapped afresh by the heap, so memory a tick
  // allocates anew shows as new pages however the heap would have placed it.
#ifdef ORVALO_TEST_SANITIZER_HEAP
  GTEST_SKIP() << "a sanitizer's heap maps its memory its own way";
#endif
  ASSERT_EQ(mallopt(M_MMAP_THRESHOLD, 128 * 1024), 1);
  struct Case {
    const char* name;
    const char* options;
  };
  const Case cases[] = {
      {"StretchFull", "Picdis=1\n"},
      {"DefaultSize", "Picdis=2\n"},
      {"PicInPic", "Picdis=3\n"},
      {"Tiled", "Picdis=4\n"},
      {"CustomSize", "Picdis=5\nWidth=700\nHeight=500\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::SaverTestEnvironment env;
    std::vector<std::string> paths;
    const QSize sizes[] = {{1600, 1200}, {900, 1300}, {1500, 700}};
    for (int i = 0; i < 3; ++i) {
      paths.push_back(env.Folder().File("p" + std::to_string(i) + ".jpg"));
      WriteImageFile(paths.back(), Busy(sizes[i].width(), sizes[i].height(), i), "JPG");
    }
    WriteFile(env.SettingsFile(),
              test::SettingsText(std::string("Sound=0\nSeq=1\nTime=1\n") + c.options,
                                 test::FirstSlots(paths), {}));
    test::FakeSaverWorld world;
    world.loaderKind = test::LoaderKind::Threaded;
    auto form = std::make_unique<TForm1>(world.Services());
    form->FormCreate();
    form->resize(1024, 768);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const auto tick = [&] {
      form->Timer1Timer();
      EXPECT_TRUE(WaitUntil([&] { return !form->Loading(); }));
      form->repaint();
    };
    for (int i = 0; i < 6; ++i) {
      tick();
    }
    const long before = MinorFaults();
    for (int i = 0; i < 10; ++i) {
      tick();
    }
    // A page or two of the heap's small blocks may move; a sample or a file is
    // hundreds of pages.
    EXPECT_LT(MinorFaults() - before, 40);
    form.reset();
  }
}

}  // namespace
}  // namespace orvalo
