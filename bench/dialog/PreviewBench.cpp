// The picture dialog's preview: stepping to a 24-megapixel JPEG until its preview
// is painted, against stepping to a 320 x 240 one, in the same dialog. The large
// picture carries a 160 x 120 Exif thumbnail, as camera files do.
//
//   at most 2.0 x the small picture's step.
//
// The same large picture without a thumbnail is measured too and printed for
// information only: its preview has to decode the picture at 1/8 scale.

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/support/Bench.h"
#include "platform/dialogs/OpenDialog.h"
#include "tests/picture/PictureFixtures.h"
#include "tests/support/TempDir.h"

namespace orvalo::bench {
namespace {

constexpr int kRounds = 15;

// Counts the preview's paints that show a picture.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QLabel* label) : label_(label) { label->installEventFilter(this); }
  int paints = 0;

 private:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == label_ && event->type() == QEvent::Paint && !label_->pixmap().isNull()) {
      ++paints;
    }
    return false;
  }
  QLabel* label_;
};

void WriteJpeg(const std::string& path, int width, int height, bool thumbnail = false) {
  test::Bytes jpeg = test::EncodeJpeg(test::PhotoLikeImage(width, height, 11));
  if (thumbnail) {
    test::ExifBlock exif;
    exif.entries = {test::OrientationEntry(1)};
    jpeg = test::WithApp1(
        jpeg,
        test::WithThumbnail(exif, test::EncodeJpeg(test::PhotoLikeImage(160, 120, 11))).Build());
  }
  test::WriteFile(path, std::string(jpeg.begin(), jpeg.end()));
}

}  // namespace
}  // namespace orvalo::bench

int main(int argc, char** argv) {
  using namespace orvalo;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  QApplication app(argc, argv);
  test::TempDir dir;
  bench::WriteJpeg(dir.File("large.jpg"), 6000, 4000, true);
  bench::WriteJpeg(dir.File("large-bare.jpg"), 6000, 4000);
  bench::WriteJpeg(dir.File("small.jpg"), 320, 240);

  bool ok = true;
  bool ran = false;
  QTimer::singleShot(0, [&] {
    auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    auto* view =
        files != nullptr ? files->findChild<QListView*>(QStringLiteral("listView")) : nullptr;
    auto* label =
        files != nullptr ? files->findChild<QLabel*>(QStringLiteral("previewImage")) : nullptr;
    if (view == nullptr || label == nullptr) {
      std::printf("no picture dialog with a preview\n");
      ok = false;
      return;
    }
    while (view->model()->rowCount(view->rootIndex()) < 3) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    bench::PaintCounter counter(label);
    // Steps to `name` and waits until its preview is painted.
    const auto stepTo = [&](const char* name) {
      return [&, name] {
        const int before = counter.paints;
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
          const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
          if (index.data().toString() == QLatin1String(name)) {
            view->setCurrentIndex(index);
          }
        }
        while (counter.paints == before) {
          QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
      };
    };
    ok &= bench::Report("Stepping to a 24 MP JPEG until its preview is painted vs 320x240",
                        bench::Compare(stepTo("large.jpg"), stepTo("small.jpg"), bench::kRounds),
                        2.0);
    const bench::Pair bare =
        bench::Compare(stepTo("large-bare.jpg"), stepTo("small.jpg"), bench::kRounds);
    std::printf("%-58s %9.3f ms vs %9.3f ms  ratio %.3f (information only)\n",
                "The same without an Exif thumbnail vs 320x240", bare.subjectSeconds * 1000,
                bare.referenceSeconds * 1000, bare.Ratio());
    ran = true;
    files->reject();
  });
  TOpenPictureDialog dialog;
  dialog.Filter = QStringLiteral("jpeg (*.jpg)|*.jpg;*.jpeg|bitmap (*.bmp)|*.bmp");
  dialog.InitialDir = QString::fromStdString(dir.Path());
  dialog.Execute();
  return ok && ran ? 0 : 1;
}
