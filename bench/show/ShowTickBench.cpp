// From a slide-show tick to its frame painted, on a 1920 x 1080 screen, in each
// display mode, for a 24-megapixel and a 100-megapixel JPEG picture, a
// 24-megapixel PNG and a 12-megapixel HEIC (made with heif-enc, from
// libheif-examples; left out, and said so, without it), the first tick and later ones, each after
// the time the show leaves before it (the next picture is decoded ahead meanwhile), against the
// same tick with a 64 x 64 JPEG picture: at most one frame (20 ms) more. And a repaint without a
// new picture against one nearest-pixel scaling of the picture to the screen, which a repaint must
// not do again.
//
//   bench_show_tick [rounds]

#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench/show/ShowBenchSupport.h"
#include "bench/support/Bench.h"
#include "platform/app/Application.h"
#include "platform/imagebox/ImageBox.h"
#include "platform/picture/Picture.h"
#include "platform/picture/PictureLoader.h"
#include "usave1/Display.h"

namespace {

using namespace orvalo;

struct TickTimes {
  std::vector<double> first;
  std::vector<double> later;
};

// Each round a new show of `picture` in `mode`: its first tick, then two later
// ones, each timed from the tick to the painted frame.
TickTimes TimeTicks(const std::string& picture, int mode, int rounds) {
  TickTimes times;
  bench::WriteSettings("Picdis=" + std::to_string(mode) + "\nWidth=800\nHeight=600\n", {picture});
  for (int round = 0; round < rounds; ++round) {
    std::unique_ptr<TForm1> form = bench::ShownSaver(1920, 1080);
    for (int tick = 0; tick < 3; ++tick) {
      bench::WaitForTheNextPicture(*form);
      const double seconds = bench::TimeOnce([&] { bench::TickUntilShown(*form); });
      (tick == 0 ? times.first : times.later).push_back(seconds);
    }
  }
  return times;
}

struct Picture {
  const char* name;
  std::string path;
  QImage image;
  const char* format;
};

// The pictures the ticks show, written into `dir`, the 64 x 64 reference first;
// exits when they cannot be written.
std::vector<Picture> MakePictures(const std::string& dir) {
  std::vector<Picture> pictures = {
      {"64 x 64 JPEG", dir + "/small.jpg", bench::PhotoLike(64, 64, 1), "JPG"},
      {"24 MP JPEG", dir + "/photo-24mp.jpg", bench::PhotoLike(6000, 4000, 2), "JPG"},
      {"100 MP JPEG", dir + "/photo-100mp.jpg", bench::PhotoLike(10000, 10000, 3), "JPG"},
      {"24 MP PNG", dir + "/photo-24mp.png", bench::PhotoLike(6000, 4000, 4), "PNG"},
  };
  for (const Picture& p : pictures) {
    if (!p.image.save(QString::fromStdString(p.path), p.format,
                      p.format == std::string("JPG") ? 90 : -1)) {
      (void)std::fprintf(stderr, "cannot write %s\n", p.path.c_str());
      std::exit(2);
    }
    std::printf("%-14s %10.1f KB\n", p.name,
                static_cast<double>(std::filesystem::file_size(p.path)) / 1e3);
  }
  // heif-enc takes true-colour PNG input.
  const std::string heicSource = dir + "/photo-12mp.png";
  const std::string heic = dir + "/photo-12mp.heic";
  if (bench::PhotoLike(4000, 3000, 5)
          .convertToFormat(QImage::Format_RGB888)
          .save(QString::fromStdString(heicSource), "PNG") &&
      std::system(
          ("heif-enc -q 80 '" + heicSource + "' -o '" + heic + "' >/dev/null 2>&1").c_str()) == 0) {
    pictures.push_back({"12 MP HEIC", heic, {}, "HEIC"});
    std::printf("%-14s %10.1f KB\n", "12 MP HEIC",
                static_cast<double>(std::filesystem::file_size(heic)) / 1e3);
  } else {
    std::printf("12 MP HEIC left out: heif-enc failed (is libheif-examples installed?)\n");
  }
  std::filesystem::remove(heicSource);
  return pictures;
}

// Every mode, every picture but the reference, first and later ticks against the
// reference's; true when each is within one frame of it.
bool ReportTicks(const std::vector<Picture>& pictures, int rounds) {
  const char* const modeNames[] = {"",         "StretchFull", "DefaultSize",
                                   "PicInPic", "Tiled",       "CustomSize 800x600"};
  bool ok = true;
  for (int mode = 1; mode <= 5; ++mode) {
    const TickTimes reference = TimeTicks(pictures[0].path, mode, rounds);
    for (std::size_t i = 1; i < pictures.size(); ++i) {
      const TickTimes times = TimeTicks(pictures[i].path, mode, rounds);
      for (const bool first : {true, false}) {
        const double subject = bench::Median(first ? times.first : times.later);
        const double small = bench::Median(first ? reference.first : reference.later);
        const bool within = subject - small <= 0.020;
        std::printf(
            "%-18s %-11s %-5s tick to painted %9.3f ms vs 64 x 64 %9.3f ms  %+.3f ms "
            "(at most +20)  %s\n",
            modeNames[mode], pictures[i].name, first ? "first" : "later", subject * 1000,
            small * 1000, (subject - small) * 1000, within ? "ok" : "OVER");
        ok = within && ok;
      }
    }
  }
  return ok;
}

// The window's repaint with nothing new, for the record, and the box drawn again
// from what it kept against the box drawn after a change that makes it scale the
// picture `jpeg` anew; true when within its limit.
bool ReportRepaints(const std::string& jpeg, int rounds) {
  std::unique_ptr<TForm1> form = bench::ShownSaver(1920, 1080);
  bench::TickUntilShown(*form);
  const bench::Pair windowRepaint =
      bench::Compare([&] { form->repaint(); }, [&] { form->repaint(); }, rounds * 3);
  std::printf("%-58s %9.3f ms\n", "repaint of the window without a new picture",
              windowRepaint.subjectSeconds * 1000);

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
  return bench::Report("box repaint, nothing new / after a change that rescales", repaint, 0.5);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  const std::string dir = bench::BenchFolder("orvalo-bench-show-tick");
  int qtArgc = 1;
  TApplication app(qtArgc, argv);
  const std::vector<Picture> pictures = MakePictures(dir);
  bool ok = ReportTicks(pictures, rounds);
  ok = ReportRepaints(pictures[1].path, rounds) && ok;
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
