// Loading a 24-megapixel picture into the staging picture, against the plain library
// decode and against Qt's own image loading of the same file.
//
//   JPEG: at most 1.10 x libjpeg decoding the bytes from memory into one buffer it
//         allocates, and no slower than Qt's QImage loading of the file.
//   BMP:  at most 0.80 x Qt's QImage loading of the file.
//   JPEG with an Exif orientation: at most 1.30 x the same file without it, for a
//         quarter turn (the usual portrait photo) and a half turn.

#include <QCoreApplication>
#include <QImage>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/support/Bench.h"
#include "platform/picture/Jpeglib.h"
#include "platform/picture/Picture.h"
#include "tests/picture/PictureFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using orvalo::test::Bytes;
using orvalo::test::WriteBytes;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kRounds = 11;

struct JumpError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void JumpOut(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JumpError*>(cinfo->err)->jump, 1);
}
void Quiet(j_common_ptr, int) {}

// The reference: libjpeg alone, from memory into one full-size 24-bit buffer.
std::size_t DecodeWithLibjpeg(const Bytes& jpeg) {
  jpeg_decompress_struct cinfo{};
  JumpError err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JumpOut;
  err.pub.emit_message = Quiet;
  std::uint8_t* volatile pixels = nullptr;
  std::size_t checksum = 0;
  if (setjmp(err.jump) == 0) {
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = std::size_t{cinfo.output_width} * 3;
    pixels = static_cast<std::uint8_t*>(std::malloc(stride * cinfo.output_height));
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
      const JDIMENSION first = cinfo.output_scanline;
      const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.output_height - first);
      for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels + (first + i) * stride;
      jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    checksum = pixels[stride * cinfo.output_height / 2];
  }
  jpeg_destroy_decompress(&cinfo);
  std::free(pixels);
  return checksum;
}

// The BMP file of `image`: 24 bits, bottom-up.
Bytes BitmapFileOf(const QImage& image) {
  orvalo::test::BmpFile bmp;
  bmp.width = image.width();
  bmp.height = image.height();
  bmp.bitsPerPixel = 24;
  const std::size_t stride = (std::size_t(image.width()) * 3 + 3) / 4 * 4;
  bmp.pixels.resize(stride * image.height());
  for (int y = 0; y < image.height(); ++y) {
    const std::uint8_t* src = image.constScanLine(y);
    std::uint8_t* dst = bmp.pixels.data() + stride * (image.height() - 1 - y);
    for (int x = 0; x < image.width(); ++x) {
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  return bmp.Build();
}

volatile std::size_t sink = 0;

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  orvalo::test::TempDir dir;
  const QImage photo = orvalo::test::PhotoLikeImage(kWidth, kHeight, 7);
  const Bytes jpeg =
      orvalo::test::EncodeJpeg(photo, {90, orvalo::test::JpegColor::Rgb, false, false});
  const std::string jpegPath = dir.File("photo.jpg");
  WriteBytes(jpegPath, jpeg);
  // The same picture with a camera's Exif block stating a turn.
  const auto tagged = [&](std::uint16_t orientation) {
    orvalo::test::ExifBlock exif;
    exif.bigEndian = true;
    exif.entries = {{0x010F, 2, 6, 0x100}, orvalo::test::OrientationEntry(orientation)};
    const std::string path = dir.File("photo-" + std::to_string(orientation) + ".jpg");
    WriteBytes(path, orvalo::test::WithApp1(jpeg, exif.Build()));
    return path;
  };
  const std::string turnRightPath = tagged(6);
  const std::string halfTurnPath = tagged(3);
  const std::string bmpPath = dir.File("photo.bmp");
  WriteBytes(bmpPath, BitmapFileOf(photo));
  std::printf("JPEG %.1f MB, BMP %.1f MB, %d x %d\n", jpeg.size() / 1e6,
              (54.0 + 3.0 * kWidth * kHeight) / 1e6, kWidth, kHeight);

  // The references must really decode, or the ratios mean nothing.
  if (QImage(QString::fromStdString(jpegPath)).size() != QSize(kWidth, kHeight) ||
      QImage(QString::fromStdString(bmpPath)).size() != QSize(kWidth, kHeight)) {
    std::printf("Qt cannot load the pictures (is the jpeg image format plugin installed?)\n");
    return 1;
  }

  orvalo::TPicture staging;
  auto loadJpeg = [&] {
    staging.LoadFromFile(jpegPath);
    sink = sink + staging.Width();
  };
  const auto loadFile = [&](const std::string& path) {
    return [&staging, path] {
      staging.LoadFromFile(path);
      sink = sink + staging.Width();
    };
  };
  auto loadBmp = [&] {
    staging.LoadFromFile(bmpPath);
    sink = sink + staging.Width();
  };
  // Each load replaces the staged picture, as the slide show does; the old pixels
  // are freed before the next load, so release them here too.
  auto clearThen = [&](auto load) {
    return [&staging, load] {
      staging.Clear();
      load();
    };
  };

  bool ok = true;
  using orvalo::bench::Compare;
  using orvalo::bench::Report;
  ok &= Report("JPEG 24 MP into the staging picture vs libjpeg from memory",
               Compare(
                   clearThen(loadJpeg), [&] { sink = sink + DecodeWithLibjpeg(jpeg); }, kRounds),
               1.10);
  ok &=
      Report("JPEG 24 MP into the staging picture vs QImage load",
             Compare(
                 clearThen(loadJpeg),
                 [&] { sink = sink + QImage(QString::fromStdString(jpegPath)).width(); }, kRounds),
             1.00);
  ok &= Report("BMP 24 MP into the staging picture vs QImage load",
               Compare(
                   clearThen(loadBmp),
                   [&] { sink = sink + QImage(QString::fromStdString(bmpPath)).width(); }, kRounds),
               0.80);
  ok &= Report("JPEG 24 MP turned a quarter by its Exif tag vs no tag",
               Compare(clearThen(loadFile(turnRightPath)), clearThen(loadJpeg), kRounds), 1.30);
  ok &= Report("JPEG 24 MP turned a half by its Exif tag vs no tag",
               Compare(clearThen(loadFile(halfTurnPath)), clearThen(loadJpeg), kRounds), 1.30);
  if (staging.LoadFromFile(turnRightPath), staging.Width() != kHeight) {
    std::printf("the tagged picture was not turned\n");
    return 1;
  }
  return ok ? 0 : 1;
}
