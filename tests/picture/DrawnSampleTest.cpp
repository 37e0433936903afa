// Pictures decoded straight into what image boxes draw of them: every sample must
// hold exactly the pixels a box draws of the whole picture, decoded in full, with
// the same geometry, whatever the file's coding, size and turn.
#include <gtest/gtest.h>

#include <QColorSpace>
#include <atomic>
#include <string>
#include <vector>

#include "platform/fs/Exception.h"
#include "platform/imagebox/ImageBox.h"
#include "platform/picture/DrawnSample.h"
#include "platform/picture/Picture.h"
#include "tests/picture/PictureFixtures.h"
#include "tests/support/TempDir.h"

namespace orvalo {
namespace {

using test::Bytes;
using test::JpegColor;
using test::JpegOptions;
using test::WriteBytes;

// The screen the boxes lie on.
const QRect kClip(0, 0, 40, 30);

// Adds an EXIF orientation without touching the coded pixels, so the turn is left to the reader.
// Values 5 to 8 also swap width and height.
Bytes Turned(const Bytes& jpeg, int orientation) {
  test::ExifBlock exif;
  exif.entries = {test::OrientationEntry(static_cast<std::uint16_t>(orientation))};
  return test::WithApp1(jpeg, exif.Build());
}

// The box layouts of the show's modes on `screen` (at the origin), and boxes cut
// on either side, for a picture of upright size `s`.
struct Layout {
  const char* name;
  // A function of the picture's upright size, because some boxes depend on it and the sampler
  // learns it only while loading.
  DrawnSampler::Layout boxes;
};
std::vector<Layout> Layouts(const QRect& screen) {
  const auto centred = [screen](QSize size) {
    return QRect(QPoint((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2),
                 size);
  };
  // On the 40 x 30 screen: 25 x 17 and 20 x 15.
  const QSize small(screen.width() * 5 / 8, screen.height() * 17 / 30);
  const QSize quarter(screen.width() / 2, screen.height() / 2);
  return {
      {"stretched over the screen",
       [=](QSize) {
         return std::vector<DrawnBox>{{screen, screen, true}};
       }},
      {"own size, centred",
       [=](QSize s) {
         return std::vector<DrawnBox>{{centred(s), screen, true}};
       }},
      {"own size, cut at the top left, not stretched",
       [=](QSize s) {
         return std::vector<DrawnBox>{{QRect(QPoint(-7, -5), s), screen, false}};
       }},
      {"a small box stretched, centred",
       [=](QSize) {
         return std::vector<DrawnBox>{{centred(small), screen, true}};
       }},
      {"the bottom right tile, cut by one column and row",
       [=](QSize) {
         return std::vector<DrawnBox>{
             {QRect(QPoint(quarter.width() + 1, quarter.height() + 1), quarter), screen, true}};
       }},
      {"own size with the next backdrop",
       [=](QSize s) {
         return std::vector<DrawnBox>{{centred(s), screen, true}, {screen, screen, true}};
       }},
      {"a box off the screen and one of no size",
       [=](QSize s) {
         return std::vector<DrawnBox>{{QRect(QPoint(screen.width() + 10, 0), s), screen, true},
                                      {QRect(0, 0, 0, 10), screen, true}};
       }},
  };
}

// What a box of `box`'s geometry draws of the whole picture in `path`.
QImage DrawnByABox(const std::string& path, const DrawnBox& box, QPoint* at) {
  // The reference for the comparison: the whole picture is loaded into a real image box, which
  // then renders the part inside the clip and reports its place through `at`.
  TImage image;
  image.LoadFromFile(path);
  image.Left = box.bounds.left();
  image.Top = box.bounds.top();
  image.Width = box.bounds.width();
  image.Height = box.bounds.height();
  image.Stretch = box.stretch;
  image.Show();
  return image.Rendered(box.clip, at);
}

// Compares the samples of `path` with what boxes draw of its whole picture, for
// every layout on `screen`.
void ExpectSamplesAsDrawn(const std::string& path, const QRect& screen = kClip) {
  for (const Layout& layout : Layouts(screen)) {
    SCOPED_TRACE(layout.name);
    SampleMemory samples;
    FileBytes file;
    DrawnSampler sampler(layout.boxes, samples);
    LoadPictureRows(path, sampler, file);
    const std::vector<BoxDrawn> taken = sampler.TakeDrawn();
    const std::vector<DrawnBox> boxes = layout.boxes(sampler.Upright());
    ASSERT_EQ(taken.size(), boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      SCOPED_TRACE(i);
      // Each image comes with the box it was drawn for.
      EXPECT_EQ(taken[i].box.bounds, boxes[i].bounds);
      EXPECT_EQ(taken[i].box.clip, boxes[i].clip);
      EXPECT_EQ(taken[i].box.stretch, boxes[i].stretch);
      const DrawnImage& drawn = taken[i].image;
      QPoint at;
      const QImage expected = DrawnByABox(path, boxes[i], &at);
      ASSERT_EQ(drawn.image.isNull(), expected.isNull());
      if (expected.isNull()) {
        continue;
      }
      EXPECT_EQ(drawn.at, at);
      ASSERT_EQ(drawn.image.size(), expected.size());
      ASSERT_EQ(drawn.image.format(), expected.format());
      int differing = 0;
      for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
          differing += drawn.image.pixel(x, y) != expected.pixel(x, y);
        }
      }
      EXPECT_EQ(differing, 0);
    }
  }
}

TEST(DrawnSampleTest, JpegSamplesHoldWhatABoxDrawsOfTheWholeDecode) {
  struct Coding {
    const char* name;
    JpegOptions options;
  };
  JpegOptions progressive;
  progressive.progressive = true;
  JpegOptions arithmetic;
  arithmetic.arithmetic = true;
  JpegOptions restarts;
  restarts.restartRows = 1;
  JpegOptions grey;
  grey.color = JpegColor::Grey;
  const Coding codings[] = {{"baseline", {}},
                            {"progressive", progressive},
                            {"arithmetic", arithmetic},
                            {"restart markers", restarts},
                            {"grey", grey}};
  // Smaller than the screen, larger on both sides, larger on one; odd sizes all.
  // One and two columns wide, the colours' 2 x 2 blocks are upsampled without
  // their neighbours' rows, and a pass over rows that starts inside such a block
  // must still give the rows after it.
  const QSize sizes[] = {{23, 17}, {97, 61}, {53, 21}, {1, 97}, {2, 61}};
  test::TempDir dir;
  for (const Coding& coding : codings) {
    for (const QSize size : sizes) {
      const Bytes plain =
          test::EncodeJpeg(test::PhotoLikeImage(size.width(), size.height(),
                                                static_cast<std::uint32_t>(size.width())),
                           coding.options);
      for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(testing::Message() << coding.name << ", " << size.width() << " x "
                                        << size.height() << ", orientation " << orientation);
        const std::string path = dir.File("p.jpg");
        WriteBytes(path, Turned(plain, orientation));
        ExpectSamplesAsDrawn(path);
      }
    }
  }
}

TEST(DrawnSampleTest, CmykAndCutJpegFilesSampleAsTheyDecodeWhole) {
  const int w = 61;
  const int h = 45;
  std::vector<std::uint8_t> inks;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      inks.insert(inks.end(), {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5),
                               static_cast<std::uint8_t>((x ^ y) * 3), 40});
    }
  }
  const QImage blank(w, h, QImage::Format_RGB888);
  JpegOptions cmyk;
  cmyk.color = JpegColor::AdobeCmyk;
  const Bytes whole = test::EncodeJpeg(test::PhotoLikeImage(w, 160, 5));
  const std::size_t scanData = test::JpegScanDataOffset(whole);
  // Wide enough that boxes cut columns on both sides, where the smoothing of the
  // blocks whose last scans are missing reads the blocks beside them.
  JpegOptions progressive;
  progressive.progressive = true;
  const Bytes layered = test::EncodeJpeg(test::PhotoLikeImage(213, 45, 7), progressive);
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"inverted CMYK", test::EncodeJpeg(blank, cmyk, inks)},
      {"cut half way through the scan",
       Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(
                                                scanData + (whole.size() - scanData) / 2))},
      {"progressive, cut after its first scans",
       Bytes(layered.begin(), layered.begin() + static_cast<std::ptrdiff_t>(layered.size() / 3))},
      {"header only", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(scanData))},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("p.jpg");
    WriteBytes(path, c.file);
    ExpectSamplesAsDrawn(path);
  }
}

TEST(DrawnSampleTest, OtherKindsAndProfiledFilesSampleAsTheyDecodeWhole) {
  // The show's rows go through the same readers, and through the same conversion
  // of an embedded colour profile, as a whole load.
  test::TempDir dir;
  QImage tagged = test::PhotoLikeImage(53, 41, 7);
  tagged.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
  QImage translucent = test::PhotoLikeImage(53, 41, 9).convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < translucent.height(); ++y) {
    for (int x = 0; x < translucent.width(); ++x) {
      const QRgb c = translucent.pixel(x, y);
      translucent.setPixel(x, y, qRgba(qRed(c), qGreen(c), qBlue(c), (x * 5) % 256));
    }
  }
  struct Case {
    const char* name;
    const char* file;
    const QImage& image;
    const char* format;
  };
  const Case cases[] = {
      {"a JPEG file in Display P3", "p3.jpg", tagged, "JPG"},
      {"a PNG file in Display P3", "p3.png", tagged, "PNG"},
      {"a PNG file with alpha", "alpha.png", translucent, "PNG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.file);
    ASSERT_TRUE(c.image.save(QString::fromStdString(path), c.format));
    ExpectSamplesAsDrawn(path);
  }
  // Turned, a whole picture's colours are converted once it is whole; upright, as
  // its rows are written.
  for (const std::uint16_t orientation : {1, 6}) {
    SCOPED_TRACE(testing::Message() << "a PNG file in Display P3, orientation " << orientation);
    const std::string path = dir.File("turned.png");
    ASSERT_TRUE(tagged.save(QString::fromStdString(path), "PNG"));
    test::ExifBlock exif;
    exif.entries = {test::OrientationEntry(orientation)};
    const Bytes tiff = exif.Build();
    WriteBytes(path, test::WithPngChunk(test::ReadBytes(path), "eXIf",
                                        Bytes(tiff.begin() + 6, tiff.end())));
    ExpectSamplesAsDrawn(path);
  }
  // Of a WebP picture only the part the boxes use is decoded.
  struct WebpCase {
    const char* name;
    QImage image;
    bool lossless;
  };
  const WebpCase webps[] = {
      {"a lossy WebP file", test::PhotoLikeImage(53, 41, 11), false},
      {"a lossless WebP file", test::PhotoLikeImage(53, 41, 12), true},
      {"a lossy WebP file with alpha", translucent, false},
      {"a lossless WebP file with alpha", translucent, true},
  };
  for (const WebpCase& c : webps) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("p.webp");
    WriteBytes(path, test::EncodeWebp(c.image, c.lossless));
    ExpectSamplesAsDrawn(path);
  }
  // A HEIC picture of one coded image is converted only where the boxes sample
  // it: plain, with a profile, and grey.
  QImage tallTagged = test::PhotoLikeImage(80, 64, 13);
  tallTagged.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
  const struct {
    const char* name;
    QImage image;
    const char* options;
  } heics[] = {
      {"a HEIC file", test::PhotoLikeImage(80, 64, 14), ""},
      {"a HEIC file in Display P3", tallTagged, ""},
      {"a grey HEIC file",
       test::PhotoLikeImage(80, 64, 15).convertToFormat(QImage::Format_Grayscale8), ""},
      {"a HEIC file coded 4:4:4", test::PhotoLikeImage(80, 64, 16), "-p chroma=444"},
  };
  for (const auto& c : heics) {
    SCOPED_TRACE(c.name);
    const std::string png = dir.File("heic-source.png");
    ASSERT_TRUE(c.image.save(QString::fromStdString(png), "PNG"));
    const std::string path = dir.File("p.heic");
    ASSERT_TRUE(test::Shell("heif-enc -q 90 " + std::string(c.options) + " '" + png + "' -o '" +
                            path + "' >/dev/null"));
    ExpectSamplesAsDrawn(path);
  }
  // WebP pictures of hundreds of rows on a screen of hundreds of rows, whose
  // boxes cut them at any row; a lossy one is decoded a band of rows at a time,
  // the rows before the band given back, and the bands must follow one another
  // whatever the in-loop filter's delay and however the rows' data is spread over
  // the token partitions. Their alpha changes from row to row: a plane unfiltered
  // from the wrong row shows.
  QImage tall = test::PhotoLikeImage(523, 811, 13);
  QImage tallTranslucent = tall.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < tallTranslucent.height(); ++y) {
    for (int x = 0; x < tallTranslucent.width(); ++x) {
      const QRgb c = tallTranslucent.pixel(x, y);
      tallTranslucent.setPixel(x, y, qRgba(qRed(c), qGreen(c), qBlue(c), (x + 3 * y) % 256));
    }
  }
  struct BandCase {
    const char* name;
    Bytes file;
  };
  const BandCase bands[] = {
      {"a tall lossy WebP file, strong filter", test::EncodeLossyWebp(tall, {})},
      {"a tall lossy WebP file, simple filter", test::EncodeLossyWebp(tall, {0, true})},
      {"a tall lossy WebP file in eight token partitions", test::EncodeLossyWebp(tall, {3, false})},
      {"a tall lossy WebP file with alpha", test::EncodeLossyWebp(tallTranslucent, {})},
      {"a tall lossless WebP file with alpha", test::EncodeWebp(tallTranslucent, true)},
      {"a tall lossy first frame inside its animation's canvas",
       test::WebpAnimation(QSize(600, 900), {{QPoint(38, 54), test::EncodeLossyWebp(tall, {})},
                                             {QPoint(0, 0), test::EncodeLossyWebp(tall, {})}})},
      {"a tall lossy first frame with alpha inside its animation's canvas",
       test::WebpAnimation(QSize(600, 900),
                           {{QPoint(38, 54), test::EncodeLossyWebp(tallTranslucent, {})}})},
  };
  for (const BandCase& c : bands) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("tall.webp");
    WriteBytes(path, c.file);
    ExpectSamplesAsDrawn(path, QRect(0, 0, 400, 600));
  }
  // GIF frames come row by row, an interlaced one in four passes, and lie on a
  // screen larger than they are.
  struct GifCase {
    const char* name;
    test::GifOptions options;
  };
  const GifCase gifs[] = {
      {"a GIF frame filling its screen", {QSize(53, 41), QRect(0, 0, 53, 41), false, -1}},
      {"an interlaced GIF frame filling its screen",
       {QSize(53, 41), QRect(0, 0, 53, 41), true, -1}},
      {"a GIF frame inside its screen, transparent in places",
       {QSize(61, 45), QRect(5, 3, 47, 37), false, 6}},
      {"an interlaced GIF frame inside its screen, transparent in places",
       {QSize(61, 45), QRect(9, 4, 43, 39), true, 6}},
  };
  for (const GifCase& c : gifs) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("p.gif");
    WriteBytes(path, test::EncodeGif(c.options));
    ExpectSamplesAsDrawn(path);
  }
  // The profile is there, and converting it changes the pixels.
  QImage untagged = tagged;
  untagged.setColorSpace(QColorSpace());
  const std::string plain = dir.File("plain.jpg");
  ASSERT_TRUE(untagged.save(QString::fromStdString(plain), "JPG"));
  TPicture converted;
  converted.LoadFromFile(dir.File("p3.jpg"));
  TPicture asStored;
  asStored.LoadFromFile(plain);
  EXPECT_NE(converted.Image(), asStored.Image());
}

TEST(DrawnSampleTest, BitmapSamplesHoldWhatABoxDrawsOfTheWholeDecode) {
  // Uncompressed 24-bit rows, either way up, are read row by row; other kinds whole.
  const int w = 57;
  const int h = 43;
  std::vector<std::vector<std::uint32_t>> rows24;
  std::vector<std::vector<std::uint32_t>> rows8;
  for (int y = 0; y < h; ++y) {
    rows24.emplace_back();
    rows8.emplace_back();
    for (int x = 0; x < w; ++x) {
      // Stored blue, green, red from the lowest byte.
      rows24.back().push_back(
          static_cast<std::uint32_t>((x * 4) | (y * 5) << 8 | ((x ^ y) * 3) << 16));
      rows8.back().push_back(static_cast<std::uint32_t>((x + y) % 4));
    }
  }
  test::BmpFile bottomUp;
  bottomUp.width = w;
  bottomUp.height = h;
  bottomUp.pixels = test::PackRows(rows24, 24);
  // Keeps the stored rows and flips just the sign of the height, so this picture is the first one
  // upside down. That does not matter here, as each file is compared with its own whole load.
  test::BmpFile topDown = bottomUp;
  topDown.height = -h;
  test::BmpFile palette = bottomUp;
  palette.bitsPerPixel = 8;
  palette.palette = {0x102030, 0xF0E0D0, 0x00FF00, 0x7F007F};
  palette.pixels = test::PackRows(rows8, 8);
  struct Case {
    const char* name;
    const test::BmpFile& file;
  };
  const Case cases[] = {
      {"24-bit, bottom up", bottomUp}, {"24-bit, top down", topDown}, {"8-bit palette", palette}};
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("p.bmp");
    WriteBytes(path, c.file.Build());
    ExpectSamplesAsDrawn(path);
  }
}

TEST(DrawnSampleTest, LoadsFailAsWholeLoadsDo) {
  test::TempDir dir;
  const std::string jpeg = dir.File("p.jpg");
  WriteBytes(jpeg, test::EncodeJpeg(test::PhotoLikeImage(64, 48, 1)));
  const std::string bitmap = dir.File("p.bmp");
  test::BmpFile bmp;
  bmp.width = 8;
  bmp.height = 8;
  bmp.pixels = test::PackRows(
      std::vector<std::vector<std::uint32_t>>(8, std::vector<std::uint32_t>(8, 0)), 24);
  WriteBytes(bitmap, bmp.Build());
  const std::string unknown = dir.File("p.txt");
  test::WriteFile(unknown, "neither a picture nor named as one");
  // A lossy WebP file ("RIFF", size, "WEBP", "VP8 ", size, data) of hundreds of
  // rows, and the same cut short half way through its pixel data, its chunk's and
  // the file's sizes made to match: the rows above the cut come before the failure.
  const Bytes lossy = test::EncodeLossyWebp(test::PhotoLikeImage(301, 613, 2), {});
  ASSERT_EQ(std::string(lossy.begin() + 12, lossy.begin() + 16), "VP8 ");
  const std::string webp = dir.File("p.webp");
  WriteBytes(webp, lossy);
  Bytes cut(lossy.begin(),
            lossy.begin() + static_cast<std::ptrdiff_t>(20 + (lossy.size() - 20) / 4 * 2));
  const auto setSize = [&cut](std::size_t at, std::size_t size) {
    for (int i = 0; i < 4; ++i) {
      cut[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    }
  };
  setSize(4, cut.size() - 8);
  setSize(16, cut.size() - 20);
  const std::string cutWebp = dir.File("cut.webp");
  WriteBytes(cutWebp, cut);
  const std::atomic<bool> cancelled{true};
  DecodeLimits cancelling;
  cancelling.cancel = &cancelled;
  DecodeLimits tiny;
  tiny.maxPixels = 63;
  struct Case {
    const char* name;
    std::string path;
    DecodeLimits limits;
    const char* reason;
  };
  const Case cases[] = {
      {"a cancelled JPEG decode", jpeg, cancelling, "cancelled"},
      {"a cancelled WebP decode", webp, cancelling, "cancelled"},
      {"a lossy WebP file cut short in its pixel data",
       cutWebp,
       {},
       "WebP image is not valid (cut short)"},
      {"a JPEG picture above the cap", jpeg, tiny, "too many pixels"},
      {"a bitmap above the cap", bitmap, tiny, "pixel"},
      {"a file of no kind read", unknown, {}, "extension"},
      {"a missing file", dir.File("missing.jpg"), {}, "missing.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleMemory samples;
    FileBytes file;
    DrawnSampler sampler(
        [](QSize) {
          return std::vector<DrawnBox>{{kClip, kClip, true}};
        },
        samples);
    try {
      LoadPictureRows(c.path, sampler, file, c.limits);
      ADD_FAILURE() << "loaded";
    } catch (const Exception& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
}

// The memory hands out images over pixel blocks that it uses again. An image still on show must
// keep its pixels, so a block becomes available only when the last image sharing it is gone.
TEST(SampleMemoryTest, APixelBlockIsWrittenAgainOnlyOnceNoImageHoldsIt) {
  SampleMemory memory;
  QImage shown = memory.NewImage(QSize(10, 10));
  shown.fill(Qt::red);
  QImage other = memory.NewImage(QSize(10, 10));
  // Held by `shown`: another block.
  EXPECT_NE(other.constBits(), shown.constBits());
  // Kept just to compare addresses. constBits is used throughout because bits could detach the
  // image and move it to another block.
  const uchar* freed = other.constBits();
  // Assigning an empty image drops the only reference to the second block.
  other = QImage();
  // A smaller sample goes into the block let go; what is shown stays as it was.
  QImage smaller = memory.NewImage(QSize(7, 9));
  EXPECT_EQ(smaller.constBits(), freed);
  EXPECT_EQ(smaller.size(), QSize(7, 9));
  smaller.fill(Qt::blue);
  EXPECT_EQ(shown.pixel(9, 9), qRgb(255, 0, 0));
  // A copy of an image holds its block as the image does.
  const QImage copy = smaller;
  smaller = QImage();
  EXPECT_NE(memory.NewImage(QSize(7, 9)).constBits(), freed);
  EXPECT_EQ(copy.pixel(6, 8), qRgb(0, 0, 255));
}

TEST(SampleMemoryTest, KeepsBlocksForTheLatestSamplesAndLetsALargeOneGo) {
  // 1000 x 1000 samples take 4,000,000 bytes, 10 x 10 ones 400.
  struct Case {
    const char* name;
    int small;       // small samples after the large one, each let go at once
    bool holdLarge;  // the large sample still shown
    std::size_t held;
  };
  const Case cases[] = {
      {"the large block serves small samples while it is among the last eight", 7, false,
       4'000'000},
      {"the eighth small sample after it lets it go", 8, false, 400},
      {"a block still shown stays", 8, true, 4'000'000 + 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleMemory memory;
    QImage large = memory.NewImage(QSize(1000, 1000));
    if (!c.holdLarge) {
      large = QImage();
    }
    for (int i = 0; i < c.small; ++i) {
      EXPECT_EQ(memory.NewImage(QSize(10, 10)).size(), QSize(10, 10));
    }
    EXPECT_EQ(memory.HeldBytes(), c.held);
  }
}

}  // namespace
}  // namespace orvalo
