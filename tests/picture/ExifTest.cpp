// The Exif orientation reader and the turn of a stored picture to upright.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "platform/picture/Exif.h"
#include "platform/picture/JpegReader.h"
#include "platform/picture/Picture.h"
#include "platform/picture/Upright.h"
#include "tests/picture/PictureFixtures.h"
#include "tests/support/TempDir.h"

namespace orvalo {
namespace {

using test::Bytes;
using test::ExifBlock;
using test::OrientationEntry;
using test::TiffEntry;

// Reads from a buffer of exactly the block's size, so that a read past its end is
// one past the allocation (and seen by the sanitizers).
Orientation Read(const Bytes& block) {
  const auto exact = std::make_unique<std::uint8_t[]>(block.size());
  std::copy(block.begin(), block.end(), exact.get());
  return ReadExifOrientation(std::span<const std::uint8_t>(exact.get(), block.size()));
}

// What cameras write: a few entries before the orientation, which points nowhere.
ExifBlock CameraBlock(bool bigEndian, std::uint16_t orientation) {
  ExifBlock block;
  block.bigEndian = bigEndian;
  block.entries = {{0x010F, 2, 6, 0x100},
                   {0x0110, 2, 9, 0x108},
                   OrientationEntry(orientation),
                   {0x011A, 5, 1, 0x120},
                   {0x8769, 4, 1, 0x130}};
  return block;
}

TEST(ExifOrientation, EveryValueInEitherByteOrder) {
  for (bool bigEndian : {false, true}) {
    for (std::uint16_t value = 1; value <= 8; ++value) {
      SCOPED_TRACE(testing::Message() << (bigEndian ? "MM" : "II") << " value " << value);
      EXPECT_EQ(Read(CameraBlock(bigEndian, value).Build()), static_cast<Orientation>(value));
    }
  }
}

TEST(ExifOrientation, AnythingElseLeavesThePictureAsStored) {
  const auto block = [](auto change) {
    ExifBlock b = CameraBlock(false, 6);
    change(b);
    return b.Build();
  };
  Bytes wrongSignature = CameraBlock(false, 6).Build();
  wrongSignature[5] = 1;
  Bytes xmp = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.'};
  Bytes mixedOrder = CameraBlock(false, 6).Build();
  mixedOrder[7] = 'M';  // "IM"
  struct Case {
    const char* name;
    Bytes data;
  };
  const Case cases[] = {
      {"empty", {}},
      {"another APP1 block", xmp},
      {"signature without its zero bytes", wrongSignature},
      {"signature alone", {'E', 'x', 'i', 'f', 0, 0}},
      {"byte orders mixed", mixedOrder},
      {"not TIFF's magic number", block([](ExifBlock& b) { b.magic = 43; })},
      {"value 0", block([](ExifBlock& b) { b.entries[2].value = 0; })},
      {"value 9", block([](ExifBlock& b) { b.entries[2].value = 9; })},
      {"value 0xFFFF", block([](ExifBlock& b) { b.entries[2].value = 0xFFFF; })},
      {"no orientation", block([](ExifBlock& b) { b.entries.erase(b.entries.begin() + 2); })},
      {"stored as a long", block([](ExifBlock& b) {
         b.entries[2] = {0x0112, 4, 1, 6};
       })},
      {"a count of 2^32 - 1", block([](ExifBlock& b) { b.entries[2].count = 0xFFFFFFFF; })},
      {"a count of 2", block([](ExifBlock& b) { b.entries[2].count = 2; })},
      {"directory beyond the block", block([](ExifBlock& b) { b.directoryOffset = 4000; })},
      {"directory at 2^32 - 1", block([](ExifBlock& b) { b.directoryOffset = 0xFFFFFFFF; })},
      {"directory on the block's last byte",
       block([](ExifBlock& b) { b.directoryOffset = 8 + 2 + 5 * 12 + 3; })},
      {"more entries stated than there are, orientation not among them", block([](ExifBlock& b) {
         b.entries.erase(b.entries.begin() + 2);
         b.statedEntries = 0xFFFF;
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.data), Orientation::AsStored);
  }
}

TEST(ExifOrientation, BrokenChainsAndCountsStillGiveAWholeEntry) {
  // The directory's own entries decide; nothing after them is followed.
  struct Case {
    const char* name;
    ExifBlock block;
  };
  ExifBlock loop = CameraBlock(true, 8);
  loop.nextDirectory = 8;  // the chain comes back to this directory
  ExifBlock outside = CameraBlock(false, 8);
  outside.nextDirectory = 0xFFFFFFFF;
  ExifBlock overstated = CameraBlock(false, 8);
  overstated.statedEntries = 0xFFFF;
  ExifBlock first = CameraBlock(false, 8);
  first.entries.push_back(OrientationEntry(3));
  const Case cases[] = {
      {"a directory chain that loops", loop},
      {"a next directory outside the block", outside},
      {"more entries stated than there are", overstated},
      {"a second orientation entry is ignored", first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.block.Build()), Orientation::TurnLeft);
  }
}

TEST(ExifOrientation, EveryCutOfABlockReadsWithinIt) {
  for (bool bigEndian : {false, true}) {
    const Bytes whole = CameraBlock(bigEndian, 5).Build();
    // The orientation entry is the third: it ends 6 + 8 + 2 + 3 x 12 bytes in.
    const std::size_t entryEnd = 6 + 8 + 2 + 3 * 12;
    for (std::size_t size = 0; size <= whole.size(); ++size) {
      SCOPED_TRACE(testing::Message() << (bigEndian ? "MM" : "II") << " cut at " << size);
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
      EXPECT_EQ(Read(cut), size >= entryEnd ? Orientation::Transposed : Orientation::AsStored);
    }
  }
}

// Where an orientation puts the stored picture's first row and first column, as the
// Exif standard describes each value.
enum class Side { Top, Bottom, Left, Right };
struct Placement {
  Orientation orientation;
  Side firstRow;
  Side firstColumn;
};
const Placement kPlacements[] = {
    {Orientation::AsStored, Side::Top, Side::Left},
    {Orientation::Mirrored, Side::Top, Side::Right},
    {Orientation::HalfTurn, Side::Bottom, Side::Right},
    {Orientation::Flipped, Side::Bottom, Side::Left},
    {Orientation::Transposed, Side::Left, Side::Top},
    {Orientation::TurnRight, Side::Right, Side::Top},
    {Orientation::Transversed, Side::Right, Side::Bottom},
    {Orientation::TurnLeft, Side::Left, Side::Bottom},
};

// The upright position of stored pixel (x, y) of a width x height picture.
QPoint UprightOf(const Placement& p, int x, int y, int width, int height) {
  const int row = p.firstRow == Side::Top || p.firstRow == Side::Left ? y : height - 1 - y;
  const int column = p.firstColumn == Side::Left || p.firstColumn == Side::Top ? x : width - 1 - x;
  const bool rowsAcross = p.firstRow == Side::Top || p.firstRow == Side::Bottom;
  return rowsAcross ? QPoint(column, row) : QPoint(row, column);
}

// A distinct colour for every stored pixel.
std::uint32_t StoredPixel(int x, int y) {
  return static_cast<std::uint32_t>(x * 7 + 1) << 16 | static_cast<std::uint32_t>(y + 3);
}

std::uint32_t Pixel(const QImage& image, int x, int y) {
  const std::uint8_t* p = image.constScanLine(y) + 3 * x;
  return static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
}

// Feeds a stored picture to the writer as a decoder would, `group` rows at a time
// (never past the band's end), the rows from `grey` on filled with 0x80 instead;
// with a turner, through two bands.
QImage Turn(Orientation o, int width, int height, int group, int grey, BandTurner* turner) {
  const QSize size = UprightSize(QSize(width, height), o);
  QImage upright(size, QImage::Format_RGB888);
  upright.fill(Qt::black);
  std::vector<std::uint8_t> band(UprightWriter::BandBytes(width, o));
  std::vector<std::uint8_t> second(band.size());
  UprightWriter out(o, width, height, upright.bits(), upright.bytesPerLine(), band.data(),
                    turner != nullptr ? second.data() : nullptr, turner);
  while (out.Written() < grey) {
    const int end = std::min({out.Written() + group, out.BandEnd(), grey});
    for (int y = out.Written(); y < end; ++y) {
      std::uint8_t* row = out.RowFor(y);
      for (int x = 0; x < width; ++x) {
        const std::uint32_t c = StoredPixel(x, y);
        row[3 * x] = static_cast<std::uint8_t>(c >> 16);
        row[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
        row[3 * x + 2] = static_cast<std::uint8_t>(c);
      }
    }
    out.Done(end);
  }
  out.FillRest(0x80);
  out.Finish();
  return upright;
}

TEST(UprightWriter, EveryOrientationPutsEveryPixelInItsPlace) {
  struct Shape {
    const char* name;
    int width, height, group, grey;
  };
  const int band = UprightWriter::kBandRows;
  const Shape shapes[] = {
      {"small, one group", 5, 3, 16, 3},
      {"several bands, the last one short", 9, 2 * band + 21, 16, 2 * band + 21},
      {"one row at a time", 4, band + 3, 1, band + 3},
      {"cut short inside the second band", 6, 3 * band, 16, band + 10},
      {"cut short at a band's end", 6, 2 * band + 5, 16, band},
      {"nothing decoded", 3, 7, 16, 0},
  };
  BandTurner turner;
  for (BandTurner* beside : {static_cast<BandTurner*>(nullptr), &turner}) {
    for (const Shape& s : shapes) {
      for (const Placement& p : kPlacements) {
        SCOPED_TRACE(testing::Message()
                     << s.name << ", orientation " << static_cast<int>(p.orientation)
                     << (beside != nullptr ? ", bands placed beside" : ""));
        const QImage upright = Turn(p.orientation, s.width, s.height, s.group, s.grey, beside);
        const QSize expected =
            SwapsSides(p.orientation) ? QSize(s.height, s.width) : QSize(s.width, s.height);
        ASSERT_EQ(upright.size(), expected);
        int wrong = 0;
        for (int y = 0; y < s.height; ++y) {
          for (int x = 0; x < s.width; ++x) {
            const QPoint at = UprightOf(p, x, y, s.width, s.height);
            const std::uint32_t want = y < s.grey ? StoredPixel(x, y) : 0x808080;
            if (Pixel(upright, at.x(), at.y()) != want && wrong++ < 3) {
              ADD_FAILURE() << "stored (" << x << ", " << y << ") at upright (" << at.x() << ", "
                            << at.y() << ")";
            }
          }
        }
        EXPECT_EQ(wrong, 0);
      }
    }
  }
}

QImage Decode(const Bytes& file) {
  return DecodeJpeg(std::span<const std::uint8_t>(file));
}

// Every pixel of `upright` is the one the decoder gives as stored, in its upright place.
::testing::AssertionResult TurnedFrom(const QImage& upright, const QImage& stored,
                                      const Placement& p) {
  const QSize size = SwapsSides(p.orientation) ? stored.size().transposed() : stored.size();
  if (upright.size() != size) {
    return ::testing::AssertionFailure() << "size " << upright.width() << " x " << upright.height();
  }
  for (int y = 0; y < stored.height(); ++y) {
    for (int x = 0; x < stored.width(); ++x) {
      const QPoint at = UprightOf(p, x, y, stored.width(), stored.height());
      if (Pixel(upright, at.x(), at.y()) != Pixel(stored, x, y)) {
        return ::testing::AssertionFailure()
               << "stored (" << x << ", " << y << ") not at (" << at.x() << ", " << at.y() << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(UprightJpeg, EveryOrientationInEitherByteOrderOfEveryKindOfFile) {
  // Taller than two bands of the turn, and no two pixels alike.
  const QImage source = test::PhotoLikeImage(40, 300, 5);
  std::vector<std::uint8_t> cmyk;
  for (int i = 0; i < 40 * 300 * 4; ++i) {
    cmyk.push_back(static_cast<std::uint8_t>(i * 37 % 251));
  }
  const Bytes baseline = test::EncodeJpeg(source);
  struct Kind {
    const char* name;
    Bytes file;
  };
  const Kind kinds[] = {
      {"baseline", baseline},
      {"progressive", test::EncodeJpeg(source, {90, test::JpegColor::Rgb, true})},
      {"grey", test::EncodeJpeg(source, {90, test::JpegColor::Grey})},
      {"inverted CMYK", test::EncodeJpeg(source, {90, test::JpegColor::AdobeCmyk}, cmyk)},
      {"cut half way", Bytes(baseline.begin(), baseline.begin() + baseline.size() / 2)},
  };
  for (const Kind& k : kinds) {
    const QImage stored = Decode(k.file);
    for (bool bigEndian : {false, true}) {
      for (const Placement& p : kPlacements) {
        SCOPED_TRACE(testing::Message() << k.name << ", " << (bigEndian ? "MM" : "II")
                                        << ", orientation " << static_cast<int>(p.orientation));
        const auto value = static_cast<std::uint16_t>(p.orientation);
        const Bytes tagged = test::WithApp1(k.file, CameraBlock(bigEndian, value).Build());
        EXPECT_TRUE(TurnedFrom(Decode(tagged), stored, p));
      }
    }
  }
}

TEST(UprightJpeg, TheFirstExifBlockDecidesAndBrokenOnesChangeNothing) {
  const Bytes plain = test::EncodeJpeg(test::PhotoLikeImage(24, 16, 9));
  const QImage stored = Decode(plain);
  const Bytes xmp = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 0};
  ExifBlock beyond = CameraBlock(false, 6);
  beyond.directoryOffset = 0xFFFFFFF0;
  ExifBlock loop = CameraBlock(true, 7);
  loop.entries.erase(loop.entries.begin() + 2);
  loop.nextDirectory = 8;
  const Bytes turned = CameraBlock(false, 6).Build();
  const Bytes cut(turned.begin(), turned.begin() + 30);
  struct Case {
    const char* name;
    Bytes file;
    Orientation expected;
  };
  const Case cases[] = {
      {"after another APP1 block", test::WithApp1(test::WithApp1(plain, turned), xmp),
       Orientation::TurnRight},
      {"two Exif blocks",
       test::WithApp1(test::WithApp1(plain, turned), CameraBlock(false, 3).Build()),
       Orientation::HalfTurn},
      {"directory out of range", test::WithApp1(plain, beyond.Build()), Orientation::AsStored},
      {"looping chain without the tag", test::WithApp1(plain, loop.Build()), Orientation::AsStored},
      {"cut short", test::WithApp1(plain, cut), Orientation::AsStored},
      {"signature only", test::WithApp1(plain, {'E', 'x', 'i', 'f', 0, 0}), Orientation::AsStored},
      {"empty APP1 block", test::WithApp1(plain, {}), Orientation::AsStored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Placement& p = kPlacements[static_cast<int>(c.expected) - 1];
    EXPECT_TRUE(TurnedFrom(Decode(c.file), stored, p));
  }
}

TEST(UprightJpeg, ThePictureObjectHoldsTheUprightPicture) {
  test::TempDir dir;
  const Bytes file = test::WithApp1(test::EncodeJpeg(test::PhotoLikeImage(30, 20, 1)),
                                    CameraBlock(true, 8).Build());
  const std::string path = dir.File("portrait.JPG");
  test::WriteFile(path, std::string(file.begin(), file.end()));
  TPicture picture;
  picture.LoadFromFile(path);
  EXPECT_EQ(picture.Kind(), GraphicKind::Jpeg);
  EXPECT_EQ(picture.Width(), 20);
  EXPECT_EQ(picture.Height(), 30);
}

TEST(JpegPreview, DecodesAtTheSmallestScaleThatCoversTheSideAsked) {
  struct Case {
    const char* name;
    int width, height;
    std::uint16_t orientation;
    int coverPx;
    QSize decoded;
  };
  const Case cases[] = {
      {"an eighth covers", 1600, 1200, 1, 160, {200, 150}},
      {"an eighth exactly", 1280, 960, 1, 160, {160, 120}},
      {"an eighth is short by a pixel: two eighths", 1272, 954, 1, 160, {318, 239}},
      {"the longer side decides, upright", 900, 2000, 6, 160, {250, 113}},
      {"three eighths", 480, 200, 1, 160, {180, 75}},
      {"smaller than asked: full size", 150, 100, 1, 160, {150, 100}},
      {"nothing asked: full size", 320, 240, 1, 0, {320, 240}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = test::WithApp1(test::EncodeJpeg(test::PhotoLikeImage(c.width, c.height, 2)),
                                      CameraBlock(false, c.orientation).Build());
    const JpegPreview preview = DecodeJpegPreview(file, c.coverPx);
    const QSize full = c.orientation == 6 ? QSize(c.height, c.width) : QSize(c.width, c.height);
    EXPECT_EQ(preview.image.size(), c.decoded);
    EXPECT_EQ(preview.fullSize, full);
    EXPECT_EQ(preview.image.format(), QImage::Format_RGB888);
  }
  // The pixel cap is on the full picture, not on the scaled one.
  DecodeLimits limits;
  limits.maxPixels = 1600 * 1200 - 1;
  EXPECT_THROW(
      DecodeJpegPreview(test::EncodeJpeg(test::PhotoLikeImage(1600, 1200, 2)), 160, limits),
      std::exception);
}

}  // namespace
}  // namespace orvalo
