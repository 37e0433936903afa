// One slide-show tick in each display mode on a 1920 x 1080 screen with a
// 24-megapixel JPEG picture, until the frame is painted, against the decode of that
// file alone into the same samples on the calling thread; and a repaint without a
// new picture against one nearest-pixel scaling of the picture to the screen, which
// a repaint must not do again.
//
//   bench_show_tick [rounds]

#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <filesystem>

#include "bench/show/ShowBenchSupport.h"
#include "bench/support/Bench.h"
#include "platform/app/Application.h"
#include "platform/imagebox/ImageBox.h"
#include "platform/picture/Picture.h"
#include "platform/picture/PictureLoader.h"
#include "usave1/Display.h"

int main(int argc, char** argv) {
  using namespace orvalo;
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  const std::string dir = bench::BenchFolder("orvalo-bench-show-tick");
  int qtArgc = 1;
  TApplication app(qtArgc, argv);

  const std::string jpeg = dir + "/photo-6000x4000.jpg";
  if (!bench::PhotoLike(6000, 4000, 1).save(QString::fromStdString(jpeg), "JPG", 90)) {
    (void)std::fprintf(stderr, "cannot write %s\n", jpeg.c_str());
    return 2;
  }
  std::printf("picture: 6000 x 4000 JPEG, %.1f MB\n",
              static_cast<double>(std::filesystem::file_size(jpeg)) / 1e6);
  const char* const modeNames[] = {"",         "StretchFull", "DefaultSize",
                                   "PicInPic", "Tiled",       "CustomSize 800x600"};
  bool ok = true;
  for (int mode = 5; mode >= 1; --mode) {
    bench::WriteSettings("Picdis=" + std::to_string(mode) + "\nWidth=800\nHeight=600\n", {jpeg});
    std::unique_ptr<TForm1> form = bench::ShownSaver(1920, 1080);
    SaverState state;
    state.PicDisplay = static_cast<DisplayMode>(mode);
    state.TileStep = 1;
    state.CustWidth = 800;
    state.CustHeight = 600;
    LoadRequest request;
    request.layout = [next = NextPlacementOf(state)](QSize upright) {
      return NextDrawnBoxes(next, ScreenSize{1920, 1080}, upright);
    };
    LoadMemory memory;
    const bench::Pair tick = bench::Compare([&] { bench::TickUntilShown(*form); },
                                            [&] { LoadDrawn(jpeg, request, memory); }, rounds);
    ok = bench::Report(std::string("tick in ") + modeNames[mode] + " until painted / its decode",
                       tick, 1.15) &&
         ok;
  }
  std::unique_ptr<TForm1> form = bench::ShownSaver(1920, 1080);
  bench::TickUntilShown(*form);

  // The window's repaint with nothing new to show, for the record.
  const bench::Pair windowRepaint =
      bench::Compare([&] { form->repaint(); }, [&] { form->repaint(); }, rounds * 3);
  std::printf("%-58s %9.3f ms\n", "repaint of the window without a new picture",
              windowRepaint.subjectSeconds * 1000);

  // The box drawn again from what it kept, against the box drawn after a change
  // that makes it scale the picture anew.
  TPicture picture;
  picture.LoadFromFile(jpeg);
  TImage box;
  box.Assign(picture);
  box.Stretch = true;
  box.Width = 1920;
  box.Height = 1080;
  box.Show();
  QImage frame(1920, 1080, QImage::Format_RGB32);
  const QRect screen(0, 0, 1920, 1080);
  const auto paint = [&] {
    QPainter painter(&frame);
    box.Paint(painter, screen);
  };
  const bench::Pair repaint = bench::Compare(
      paint,
      [&] {
        box.Hide();  // lets go of the scaled picture
        box.Show();
        paint();
      },
      rounds * 3);
  ok = bench::Report("box repaint, nothing new / after a change that rescales", repaint, 0.5) && ok;

  form.reset();
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
