// Loading pictures of the newer formats into the staging picture, against each
// format's reference decoder on the same file, and the colour conversion of an
// embedded ICC profile against the same JPEG file without one.
//
//   HEIC 12 MP:  at most 1.15 x heif-convert decoding the file (to Y4M, which
//                writes the decoded planes as they are).
//   PNG 24 MP:   at most 1.15 x libpng's own read of the file into one buffer.
//   WebP 12 MP:  at most 1.15 x dwebp decoding the file (to PPM on /dev/null), into
//                the staging picture and as the show loads it for a stretch.
//   JPEG 24 MP with a Display P3 profile: at most 1.15 x the file without it,
//                both into the staging picture, and both as the show loads a
//                picture, into what a box stretched over a 1920 x 1080 screen draws.
//   Profiles whose lookup table has 2 to 255 points a side: at most 2 x a 17-point
//                one, as the show loads a 24 MP JPEG (up to 140 points: a JPEG
//                file holds no larger profile) and as the preview loads a 24 MP
//                PNG whole.
//   HEIC grid of 8 x 6 tiles of 512 x 512 (12.6 MP, as phones write them): at
//                most 1.15 x libheif decoding and putting the tiles together.
//   PNG 24 MP whole with a 17-point table: its conversion (the load less that of the
//                file without a profile) at most 1.5 x the JPEG reader's of the same.
//
// The reference tools run as processes; the subject is timed from opening the file
// to the finished picture, the tools from their start to their exit.

#include <lcms2.h>
#include <libheif/heif.h>
#include <png.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/Bench.h"
#include "platform/fs/FileBytes.h"
#include "platform/picture/DrawnSample.h"
#include "platform/picture/Picture.h"
#include "tests/picture/PictureFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using orvalo::test::Bytes;
using orvalo::test::ReadBytes;
using orvalo::test::Shell;
using orvalo::test::WriteBytes;

constexpr int kRounds = 7;

// The reference for PNG: libpng's simplified reading, from memory into one 24-bit
// buffer it is given.
std::size_t ReadWithLibpng(const Bytes& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) {
    return 0;
  }
  image.format = PNG_FORMAT_RGB;
  std::size_t bytes = PNG_IMAGE_SIZE(image);
  auto* pixels = static_cast<std::uint8_t*>(std::malloc(bytes));
  png_image_finish_read(&image, nullptr, pixels, 0, nullptr);
  const std::size_t checksum = pixels[bytes / 2];
  std::free(pixels);
  return checksum;
}

volatile std::size_t sink = 0;

// `png` with `profile` in an iCCP chunk.
Bytes WithPngProfile(const Bytes& png, const Bytes& profile) {
  Bytes data = {'t', 'a', 'b', 'l', 'e', 0, 0};
  uLongf packed = compressBound(static_cast<uLong>(profile.size()));
  Bytes compressed(packed);
  compress2(compressed.data(), &packed, profile.data(), static_cast<uLong>(profile.size()), 1);
  data.insert(data.end(), compressed.begin(),
              compressed.begin() + static_cast<std::ptrdiff_t>(packed));
  return orvalo::test::WithPngChunk(png, "iCCP", data);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  orvalo::test::TempDir dir;
  const auto file = [&](const char* name) { return dir.File(name); };

  // The 12 MP pictures are made from one PNG by the formats' own encoders.
  orvalo::test::PhotoLikeImage(4000, 3000, 5).save(QString::fromStdString(file("12mp.png")));
  orvalo::test::PhotoLikeImage(6000, 4000, 7).save(QString::fromStdString(file("24mp.png")));
  if (!Shell("heif-enc -q 80 '" + file("12mp.png") + "' -o '" + file("12mp.heic") + "'") ||
      !Shell("cwebp -quiet -q 80 '" + file("12mp.png") + "' -o '" + file("12mp.webp") + "'")) {
    std::printf("heif-enc or cwebp failed (are libheif-examples and webp installed?)\n");
    return 1;
  }
  const Bytes png = ReadBytes(file("24mp.png"));
  const Bytes jpeg = orvalo::test::EncodeJpeg(orvalo::test::PhotoLikeImage(6000, 4000, 7));
  WriteBytes(file("24mp.jpg"), jpeg);
  WriteBytes(
      file("24mp-p3.jpg"),
      orvalo::test::WithIccProfile(
          jpeg, orvalo::test::RgbProfile({{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}},
                                         2.2, "Display P3")));

  orvalo::TPicture staging;
  const auto load = [&](const std::string& path) {
    return [&staging, path] {
      staging.Clear();
      staging.LoadFromFile(path);
      sink = sink + staging.Width();
    };
  };
  // As the show loads a picture for StretchFull: into one box's sample.
  orvalo::SampleMemory samples;
  orvalo::FileBytes fileMemory;
  const auto show = [&](const std::string& path) {
    return [&samples, &fileMemory, path] {
      orvalo::DrawnSampler sampler(
          [](QSize) {
            const QRect screen(0, 0, 1920, 1080);
            return std::vector<orvalo::DrawnBox>{{screen, screen, true}};
          },
          samples);
      orvalo::LoadPictureRows(path, sampler, fileMemory);
      sink = sink + sampler.TakeDrawn().size();
    };
  };
  const auto tool = [](const std::string& command) {
    return [command] { sink = sink + (Shell(command) ? 1 : 0); };
  };
  // The subjects must really decode, or the ratios mean nothing.
  for (const char* name : {"12mp.heic", "12mp.webp", "24mp.png", "24mp-p3.jpg"}) {
    load(file(name))();
    if (staging.Image().isNull()) {
      std::printf("%s did not load\n", name);
      return 1;
    }
  }

  bool ok = true;
  using orvalo::bench::Compare;
  using orvalo::bench::Report;
  ok &= Report(
      "HEIC 12 MP into the staging picture vs heif-convert",
      Compare(load(file("12mp.heic")),
              tool("heif-convert '" + file("12mp.heic") + "' '" + file("out.y4m") + "'"), kRounds),
      1.15);
  ok &= Report("PNG 24 MP into the staging picture vs libpng into a buffer",
               Compare(
                   load(file("24mp.png")), [&] { sink = sink + ReadWithLibpng(png); }, kRounds),
               1.15);
  ok &= Report("WebP 12 MP into the staging picture vs dwebp",
               Compare(load(file("12mp.webp")),
                       tool("dwebp -quiet '" + file("12mp.webp") + "' -ppm -o /dev/null"), kRounds),
               1.15);
  ok &= Report("The same, as the show loads it for a 1920x1080 stretch",
               Compare(show(file("12mp.webp")),
                       tool("dwebp -quiet '" + file("12mp.webp") + "' -ppm -o /dev/null"), kRounds),
               1.15);
  ok &= Report("JPEG 24 MP with a Display P3 profile vs without",
               Compare(load(file("24mp-p3.jpg")), load(file("24mp.jpg")), kRounds), 1.15);
  ok &= Report("The same, as the show loads it for a 1920x1080 stretch",
               Compare(show(file("24mp-p3.jpg")), show(file("24mp.jpg")), kRounds), 1.15);

  // A grid as phones write it, against libheif's own decode of the whole picture.
  {
    std::vector<QImage> tiles;
    for (int i = 0; i < 48; ++i) {
      tiles.push_back(orvalo::test::PhotoLikeImage(512, 512, static_cast<std::uint32_t>(i)));
    }
    WriteBytes(file("grid.heic"), orvalo::test::HeifGridFile(tiles, 8, 6, QSize(4096, 3072)));
  }
  const Bytes grid = ReadBytes(file("grid.heic"));
  const auto libheifWhole = [&grid] {
    heif_context* context = heif_context_alloc();
    heif_context_read_from_memory_without_copy(context, grid.data(), grid.size(), nullptr);
    heif_image_handle* handle = nullptr;
    heif_context_get_primary_image_handle(context, &handle);
    heif_image* image = nullptr;
    heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
    sink = sink + (image != nullptr ? 1 : 0);
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
  };
  ok &= Report("HEIC 12.6 MP grid into the staging picture vs libheif whole",
               Compare(load(file("grid.heic")), libheifWhole, kRounds), 1.15);
  ok &= Report("The same, as the show loads it for a 1920x1080 stretch",
               Compare(show(file("grid.heic")), libheifWhole, kRounds), 1.15);

  // Lookup tables of every size, against a sane 17-point one, in the show's load
  // and in a whole load (the preview's).
  const Bytes plainPng = ReadBytes(file("24mp.png"));
  const auto profiled = [&](int points) {
    const Bytes profile = orvalo::test::TableProfile(points);
    const std::string jpg = dir.File("table" + std::to_string(points) + ".jpg");
    const std::string png24 = dir.File("table" + std::to_string(points) + ".png");
    // A JPEG file holds at most 255 markers of 65,519 bytes of profile.
    const int chunks = orvalo::test::IccChunksOf(profile, 65519);
    if (chunks <= 255) {
      WriteBytes(jpg, orvalo::test::WithIccProfile(jpeg, profile, chunks));
    }
    WriteBytes(png24, WithPngProfile(plainPng, profile));
    return std::pair{jpg, png24};
  };
  const auto [saneJpg, sanePng] = profiled(17);
  for (const int points : {2, 9, 33, 65, 100, 140, 200, 255}) {
    const auto [jpg, png24] = profiled(points);
    if (points <= 140) {
      ok &= Report("JPEG 24 MP, " + std::to_string(points) + "-point table vs 17, the show's load",
                   Compare(show(jpg), show(saneJpg), kRounds), 2.0);
    }
    ok &= Report("PNG 24 MP, " + std::to_string(points) + "-point table vs 17, whole",
                 Compare(load(png24), load(sanePng), kRounds), 2.0);
  }
  // The whole picture's conversion: PNG's against JPEG's, each less its load without
  // a profile.
  const orvalo::bench::Pair pngTable = Compare(load(sanePng), load(file("24mp.png")), kRounds);
  const orvalo::bench::Pair jpegTable = Compare(load(saneJpg), load(file("24mp.jpg")), kRounds);
  ok &= Report("Converting a 24 MP PNG whole vs a 24 MP JPEG, 17-point table",
               {pngTable.subjectSeconds - pngTable.referenceSeconds,
                jpegTable.subjectSeconds - jpegTable.referenceSeconds},
               1.5);
  return ok ? 0 : 1;
}
