// The Exif orientation reader and the turn of a stored picture to upright.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <utility>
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
  // Copying matters because a vector may own more memory than its size, which would hide a short
  // overrun. An empty block still gets a valid pointer to zero elements, so that case reaches the
  // reader as an empty span.
  const auto exact = std::make_unique<std::uint8_t[]>(block.size());
  std::copy(block.begin(), block.end(), exact.get());
  return ReadExifOrientation(std::span<const std::uint8_t>(exact.get(), block.size()));
}

// What cameras write: a few entries before the orientation, which points nowhere.
ExifBlock CameraBlock(bool bigEndian, std::uint16_t orientation) {
  ExifBlock block;
  block.bigEndian = bigEndian;
  // Each entry is tag, type, count and value. The orientation must stay at index 2, because tests
  // change or erase entries[2] and count bytes up to the third entry. The other values are offsets
  // from 0x100 on, while the TIFF part is only 8 + 2 + 5 x 12 + 4 = 74 bytes long, so a reader
  // that followed them would leave the block.
  block.entries = {{0x010F, 2, 6, 0x100},
                   {0x0110, 2, 9, 0x108},
                   OrientationEntry(orientation),
                   {0x011A, 5, 1, 0x120},
                   {0x8769, 4, 1, 0x130}};
  return block;
}

TEST(ExifOrientation, EveryValueInEitherByteOrderAsShortOrLong) {
  for (bool bigEndian : {false, true}) {
    for (std::uint16_t type : {std::uint16_t{3}, std::uint16_t{4}}) {
      for (std::uint16_t value = 1; value <= 8; ++value) {
        SCOPED_TRACE(testing::Message()
                     << (bigEndian ? "MM" : "II") << " type " << type << " value " << value);
        ExifBlock block = CameraBlock(bigEndian, value);
        // Type 3 is a 16-bit short and type 4 a 32-bit long. In big-endian order a short fills the
        // first two of the four value bytes, while the same small number as a long sits in the
        // last two, so the reader has to honour the type.
        block.entries[2].type = type;
        // The cast works because the enumerators carry the Exif numbers 1 to 8.
        EXPECT_EQ(Read(block.Build()), static_cast<Orientation>(value));
      }
    }
  }
}

TEST(ExifOrientation, AnythingElseLeavesThePictureAsStored) {
  // Starts from a valid block with orientation 6 and applies one change, so a reader that misses
  // the damage tends to answer TurnRight and fails the comparison with AsStored.
  const auto block = [](auto change) {
    ExifBlock b = CameraBlock(false, 6);
    change(b);
    return b.Build();
  };
  Bytes wrongSignature = CameraBlock(false, 6).Build();
  // Byte 5 is the last of the six signature bytes, the second zero after "Exif".
  wrongSignature[5] = 1;
  Bytes xmp = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.'};
  Bytes mixedOrder = CameraBlock(false, 6).Build();
  // Byte 7 is the second letter of the byte order mark, which follows the six signature bytes.
  mixedOrder[7] = 'M';  // "IM"
  struct Case {
    const char* name;
    Bytes data;
  };
  // Directory offsets count from the TIFF header, not from the signature. The directory starts at
  // 8 and takes a 2-byte count, five 12-byte entries and a 4-byte link, so its last byte is at 8 +
  // 2 + 60 + 3 = 73. A count read there would need one byte more than the block has.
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
      {"a long whose high half holds the value", block([](ExifBlock& b) {
         // The long is 0x00060000. Its low half is 0 and only the high half is 6, so a reader that
         // looks at the wrong two bytes would take it for a valid orientation.
         b.entries[2] = {0x0112, 4, 1, 6u << 16};
       })},
      {"a long of 2^32 - 1", block([](ExifBlock& b) {
         // Cut to 16 bits this is 0xFFFF, and as a signed number it is -1; neither may pass the
         // check for 1 to 8.
         b.entries[2] = {0x0112, 4, 1, 0xFFFFFFFF};
       })},
      {"two longs", block([](ExifBlock& b) {
         // Two longs need eight bytes, which do not fit the four-byte value field, so the 6 would
         // be an offset and not an orientation.
         b.entries[2] = {0x0112, 4, 2, 6};
       })},
      {"a rational", block([](ExifBlock& b) {
         // A rational also takes eight bytes, so here too the 6 is an offset.
         b.entries[2] = {0x0112, 5, 1, 6};
       })},
      {"a count of 2^32 - 1", block([](ExifBlock& b) { b.entries[2].count = 0xFFFFFFFF; })},
      {"a count of 2", block([](ExifBlock& b) { b.entries[2].count = 2; })},
      {"directory beyond the block", block([](ExifBlock& b) { b.directoryOffset = 4000; })},
      {"directory at 2^32 - 1", block([](ExifBlock& b) { b.directoryOffset = 0xFFFFFFFF; })},
      {"directory on the block's last byte",
       block([](ExifBlock& b) { b.directoryOffset = 8 + 2 + 5 * 12 + 3; })},
      {"more entries stated than there are, orientation not among them", block([](ExifBlock& b) {
         b.entries.erase(b.entries.begin() + 2);
         // Four entries remain but 65535 are stated, which would take 786420 bytes. The search has
         // to end at the block's end and not at the stated count.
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
  // Five entries are really there, and the orientation is the third, so it lies whole within the
  // block although the stated count does not.
  overstated.statedEntries = 0xFFFF;
  ExifBlock first = CameraBlock(false, 8);
  // The added entry comes after the one holding 8. If the last one won, the answer would be
  // HalfTurn and not TurnLeft.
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
    // Runs from the empty block to the uncut one. The orientation entry fills bytes 40 to 51 and
    // its short value bytes 48 and 49, so at 50 and 51 bytes the value is already there but the
    // entry still counts as missing. From 52 on it is read, though later entries are cut.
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
// The two sides always lie on different axes: a first row at the top or bottom goes with a first
// column at the left or right, and the other way round when the picture's sides swap.
struct Placement {
  Orientation orientation;
  Side firstRow;
  Side firstColumn;
};
// The order is that of the Exif values 1 to 8, and it must stay so: a test looks up a placement by
// the orientation's number minus one.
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
  // Both numbers are distances from the upright left or top edge, counted backwards when the
  // stored edge lands at the right or bottom. For TurnRight and a 5 x 3 picture, stored (0, 0)
  // gives row 3 - 1 - 0 = 2 and column 0. The row then runs across, so the result is (2, 0), the
  // top right corner of the 3 x 5 upright picture.
  const int row = p.firstRow == Side::Top || p.firstRow == Side::Left ? y : height - 1 - y;
  const int column = p.firstColumn == Side::Left || p.firstColumn == Side::Top ? x : width - 1 - x;
  const bool rowsAcross = p.firstRow == Side::Top || p.firstRow == Side::Bottom;
  return rowsAcross ? QPoint(column, row) : QPoint(row, column);
}

// A distinct colour for every stored pixel.
std::uint32_t StoredPixel(int x, int y) {
  // The column sets the red byte and the row the lower 16 bits, so rows past 255 stay distinct:
  // (2, 300) gives 15 << 16 | 303, the bytes 0x0F, 0x01, 0x2F. The red byte holds up to x = 36,
  // which gives 253; wider pictures would overflow it. Red is then never 0 or 0x80, so no stored
  // pixel equals the black background or the grey fill.
  return static_cast<std::uint32_t>(x * 7 + 1) << 16 | static_cast<std::uint32_t>(y + 3);
}

// Expects three bytes per pixel in the order red, green, blue, as in Format_RGB888. Going through
// constScanLine allows for the padding at the end of the image's rows.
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
  // Black is neither a stored colour nor the grey fill, so a place the writer never reaches shows
  // up as a wrong pixel.
  upright.fill(Qt::black);
  // The writer gets raw pointers into these vectors and into the image, so all of them have to
  // outlive its work.
  std::vector<std::uint8_t> band(UprightWriter::BandBytes(width, o));
  std::vector<std::uint8_t> second(band.size());
  UprightWriter out(o, width, height, upright.bits(), upright.bytesPerLine(), band.data(),
                    turner != nullptr ? second.data() : nullptr, turner);
  // Written() moves on only through Done(), so each pass must hand over at least one row for the
  // loop to end. With grey 0 the loop is skipped and the whole picture comes from FillRest.
  while (out.Written() < grey) {
    // A group ends at the first of three limits: its own size, the band's end, and the first grey
    // row. With 3 rows and groups of 16, the only group ends at 3.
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
    // Called once the whole group is filled, since it tells the writer that the rows before `end`
    // are complete.
    out.Done(end);
  }
  // Covers the rows from `grey` on, and has nothing to cover when `grey` equals the height. Finish
  // follows it and must come before the return, while the bands still exist.
  out.FillRest(0x80);
  out.Finish();
  return upright;
}

TEST(UprightWriter, EveryOrientationPutsEveryPixelInItsPlace) {
  struct Shape {
    const char* name;
    int width, height, group, grey;
  };
  // The shapes are given in terms of the band height, so they keep crossing or just meeting a
  // band's end if that constant changes.
  const int band = UprightWriter::kBandRows;
  const Shape shapes[] = {
      {"small, one group", 5, 3, 16, 3},
      {"several bands, the last one short", 9, 2 * band + 21, 16, 2 * band + 21},
      {"one row at a time", 4, band + 3, 1, band + 3},
      {"cut short inside the second band", 6, 3 * band, 16, band + 10},
      {"cut short at a band's end", 6, 2 * band + 5, 16, band},
      {"nothing decoded", 3, 7, 16, 0},
  };
  // One turner serves all the pictures of the second pass, so anything left over from one picture
  // would show in the next.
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
        // Stops the test on a wrong size, because the positions computed below would then read
        // outside the image.
        ASSERT_EQ(upright.size(), expected);
        int wrong = 0;
        for (int y = 0; y < s.height; ++y) {
          for (int x = 0; x < s.width; ++x) {
            const QPoint at = UprightOf(p, x, y, s.width, s.height);
            // Greyness is decided by the stored row, so after a turn that swaps the sides the grey
            // part is a strip of columns.
            const std::uint32_t want = y < s.grey ? StoredPixel(x, y) : 0x808080;
            // The increment runs only on a mismatch, and on each one, so `wrong` counts them all
            // while only the first three are printed.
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
  // The size is compared before any pixel, because Pixel does not check its bounds.
  const QSize size = SwapsSides(p.orientation) ? stored.size().transposed() : stored.size();
  if (upright.size() != size) {
    return ::testing::AssertionFailure() << "size " << upright.width() << " x " << upright.height();
  }
  for (int y = 0; y < stored.height(); ++y) {
    for (int x = 0; x < stored.width(); ++x) {
      const QPoint at = UprightOf(p, x, y, stored.width(), stored.height());
      // The comparison is exact and needs no allowance for JPEG loss: both images come from the
      // same compressed data and differ only in the inserted tag.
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
    // The remainder keeps each value in a byte, 0 to 250. The pattern repeats after 251 bytes
    // while a row has 160, so neighbouring rows differ.
    cmyk.push_back(static_cast<std::uint8_t>(i * 37 % 251));
  }
  const Bytes baseline = test::EncodeJpeg(source);
  struct Kind {
    const char* name;
    Bytes file;
  };
  // For the file cut half way the reference is decoded from the same cut file, so whatever the
  // decoder puts in place of the lost rows has to be turned along with the rest.
  const Kind kinds[] = {
      {"baseline", baseline},
      {"progressive", test::EncodeJpeg(source, {90, test::JpegColor::Rgb, true})},
      {"grey", test::EncodeJpeg(source, {90, test::JpegColor::Grey})},
      {"inverted CMYK", test::EncodeJpeg(source, {90, test::JpegColor::AdobeCmyk}, cmyk)},
      {"cut half way", Bytes(baseline.begin(), baseline.begin() + baseline.size() / 2)},
  };
  for (const Kind& k : kinds) {
    // Decoded before any Exif block is added, this is the untouched reference for all sixteen
    // tagged versions.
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
  // Adding 16 or more to this offset in 32 bits wraps round to a small number, so a bounds check
  // done by such a sum would let it through.
  beyond.directoryOffset = 0xFFFFFFF0;
  ExifBlock loop = CameraBlock(true, 7);
  // Without the orientation in the directory, a reader that followed the link back to offset 8
  // would search the same entries for ever.
  loop.entries.erase(loop.entries.begin() + 2);
  loop.nextDirectory = 8;
  const Bytes turned = CameraBlock(false, 6).Build();
  // The signature, header and count take 16 bytes and the first entry ends at 28, so 30 bytes stop
  // inside the second entry, before the orientation.
  const Bytes cut(turned.begin(), turned.begin() + 30);
  struct Case {
    const char* name;
    Bytes file;
    Orientation expected;
  };
  // WithApp1 puts its block in front of those already there, so the outer call's block comes first
  // in the file. With two Exif blocks that is the one holding 3, hence HalfTurn and not TurnRight.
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
    // The table starts at value 1, so HalfTurn, which is 3, is found at index 2.
    const Placement& p = kPlacements[static_cast<int>(c.expected) - 1];
    EXPECT_TRUE(TurnedFrom(Decode(c.file), stored, p));
  }
}

TEST(UprightJpeg, ThePictureObjectHoldsTheUprightPicture) {
  test::TempDir dir;
  const Bytes file = test::WithApp1(test::EncodeJpeg(test::PhotoLikeImage(30, 20, 1)),
                                    CameraBlock(true, 8).Build());
  // The extension is in capitals, and the picture must still be taken for a JPEG.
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
  // Sizes are eighths of the full size, rounded up, and only the longer side has to reach the side
  // asked. 1272 / 8 = 159 falls short of 160, so two eighths are used: 318 by 238.5, rounded to
  // 239. For 480 the steps give 60, 120 and then 180, the first that covers.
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
    // Of the orientations in the table only 6 swaps the sides.
    const QSize full = c.orientation == 6 ? QSize(c.height, c.width) : QSize(c.width, c.height);
    EXPECT_EQ(preview.image.size(), c.decoded);
    EXPECT_EQ(preview.fullSize, full);
    EXPECT_EQ(preview.image.format(), QImage::Format_RGB888);
  }
  // The pixel cap is on the full picture, not on the scaled one.
  DecodeLimits limits;
  // The full picture has 1920000 pixels, one more than allowed, while the preview at an eighth
  // would have only 200 x 150 = 30000.
  limits.maxPixels = 1600 * 1200 - 1;
  EXPECT_THROW(
      DecodeJpegPreview(test::EncodeJpeg(test::PhotoLikeImage(1600, 1200, 2)), 160, limits),
      std::exception);
}

// Where the thumbnail lies in the block, as offset and length, or {0, 0} for none;
// read from a buffer of exactly the block's size.
std::pair<std::size_t, std::size_t> Thumbnail(const Bytes& block) {
  const auto exact = std::make_unique<std::uint8_t[]>(block.size());
  std::memcpy(exact.get(), block.data(), block.size());
  const std::span<const std::uint8_t> found =
      FindExifThumbnail(std::span<const std::uint8_t>(exact.get(), block.size()));
  if (found.empty()) {
    return {0, 0};
  }
  // The subtraction is valid only because the span found points into this same buffer, and it has
  // to be done before the buffer is freed. The offset counts from the block's start, signature
  // included.
  return {static_cast<std::size_t>(found.data() - exact.get()), found.size()};
}

TEST(ExifThumbnail, FindsTheRangeTheSecondDirectoryStates) {
  const Bytes jpeg = test::EncodeJpeg(test::PhotoLikeImage(16, 12, 4));
  constexpr std::size_t kSignature = 6;
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "MM" : "II");
    const ExifBlock block = test::WithThumbnail(CameraBlock(bigEndian, 6), jpeg);
    const Bytes built = block.Build();
    const auto [offset, length] = Thumbnail(built);
    // TrailerOffset() counts from the TIFF header, as Exif offsets do, so the six signature bytes
    // are added to compare it with a position in the whole block.
    EXPECT_EQ(offset, kSignature + block.TrailerOffset());
    EXPECT_EQ(length, jpeg.size());
    EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), built.begin() + offset));
    // The orientation is read as before.
    EXPECT_EQ(Read(built), Orientation::TurnRight);
  }
}

TEST(ExifThumbnail, NoneUnlessEveryPartLiesWithinTheBlock) {
  const Bytes jpeg = test::EncodeJpeg(test::PhotoLikeImage(16, 12, 4));
  // The values near 2^32 are aimed at sums in 32 bits: an offset plus a length of 0xFFFFFFFF wraps
  // to the offset minus one, which looks in range. A second directory 14 bytes before the end has
  // room for its count and one 12-byte entry, too few for the two tags a thumbnail needs. An
  // overstated first directory puts its link 2 + 65535 x 12 bytes on, although its orientation can
  // still be read.
  struct Case {
    const char* name;
    void (*change)(ExifBlock&);
  };
  // Entries 1 and 2 of the second directory are the offset and the length.
  const Case cases[] = {
      {"no second directory", [](ExifBlock& b) { b.nextDirectory = 0; }},
      {"second directory far outside", [](ExifBlock& b) { b.nextDirectory = 0xFFFFFFF0; }},
      {"second directory's count is the last byte",
       [](ExifBlock& b) { b.nextDirectory = b.TrailerOffset() + b.trailer.size() - 1; }},
      {"second directory's entries cut short",
       [](ExifBlock& b) { b.nextDirectory = b.TrailerOffset() + b.trailer.size() - 14; }},
      {"first directory overstated: no link within the block",
       [](ExifBlock& b) { b.statedEntries = 0xFFFF; }},
      {"first directory outside", [](ExifBlock& b) { b.directoryOffset = 0xFFFFFFF0; }},
      {"second directory is the first: no thumbnail tags",
       [](ExifBlock& b) { b.nextDirectory = 8; }},
      {"offset past the end",
       [](ExifBlock& b) { b.secondEntries[1].value = b.TrailerOffset() + b.trailer.size(); }},
      {"offset wraps round", [](ExifBlock& b) { b.secondEntries[1].value = 0xFFFFFFFF; }},
      {"length one past the end",
       [](ExifBlock& b) { b.secondEntries[2].value = b.trailer.size() + 1; }},
      {"length wraps round", [](ExifBlock& b) { b.secondEntries[2].value = 0xFFFFFFFF; }},
      {"length 0", [](ExifBlock& b) { b.secondEntries[2].value = 0; }},
      {"missing length tag",
       [](ExifBlock& b) { b.secondEntries.erase(b.secondEntries.begin() + 2); }},
      {"missing offset tag",
       [](ExifBlock& b) { b.secondEntries.erase(b.secondEntries.begin() + 1); }},
      {"offset of type text", [](ExifBlock& b) { b.secondEntries[1].type = 2; }},
      {"length of two values", [](ExifBlock& b) { b.secondEntries[2].count = 2; }},
      {"not TIFF", [](ExifBlock& b) { b.magic = 43; }},
  };
  for (bool bigEndian : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (bigEndian ? "MM " : "II ") << c.name);
      // Built afresh for each case, since the change alters the block. The change has to come
      // between WithThumbnail, which sets up the second directory and trailer, and Build, which
      // turns them into bytes.
      ExifBlock block = test::WithThumbnail(CameraBlock(bigEndian, 1), jpeg);
      c.change(block);
      EXPECT_EQ(Thumbnail(block.Build()), (std::pair<std::size_t, std::size_t>(0, 0)));
    }
  }
  // Shorts are read as well as longs; the range may end at the block's last byte.
  ExifBlock shorts = test::WithThumbnail(CameraBlock(true, 1), jpeg);
  // A short holds at most 65535, which is enough here because the thumbnail is tiny and lies near
  // the block's start.
  shorts.secondEntries[1].type = 3;
  shorts.secondEntries[2].type = 3;
  EXPECT_EQ(Thumbnail(shorts.Build()).second, jpeg.size());
  EXPECT_EQ(Thumbnail({'E', 'x', 'i', 'f', 0, 0}), (std::pair<std::size_t, std::size_t>(0, 0)));
}

// A picture of one colour.
QImage Plain(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_RGB888);
  image.fill(colour);
  return image;
}

// True when the pixel at (x, y) is within a JPEG's error of `colour`.
bool Near(const QImage& image, int x, int y, QRgb colour) {
  // The channels are compared one by one, because pixel() returns an opaque alpha of 0xFF while
  // the colours used here have none, so whole values would never be equal.
  const QRgb p = image.pixel(x, y);
  return std::abs(qRed(p) - qRed(colour)) < 24 && std::abs(qGreen(p) - qGreen(colour)) < 24 &&
         std::abs(qBlue(p) - qBlue(colour)) < 24;
}

// This colour and the next differ by 176 in both red and blue, far more than the 24 that Near
// allows, so a pixel can match only one of them and tells which picture was decoded.
constexpr QRgb kMainColour = 0xD02020;
constexpr QRgb kThumbColour = 0x2040D0;

// A 1600 x 1200 picture in the main colour whose Exif block holds `thumbnail`.
Bytes WithThumbnailFile(const Bytes& thumbnail, std::uint16_t orientation = 1) {
  return test::WithApp1(test::EncodeJpeg(Plain(1600, 1200, kMainColour)),
                        test::WithThumbnail(CameraBlock(false, orientation), thumbnail).Build());
}

TEST(JpegPreview, ShowsACoveringThumbnailAndFallsBackToThePictureOtherwise) {
  Bytes truncated = test::EncodeJpeg(Plain(160, 120, kThumbColour));
  // The thumbnail's header stays whole and gives a covering size, so only the missing scan data
  // can rule it out.
  truncated.resize(test::JpegScanDataOffset(truncated) + 20);
  struct Case {
    const char* name;
    Bytes thumbnail;
    QRgb colour;
    QSize decoded;
  };
  // The side asked is 160. A 640 x 480 thumbnail reaches it at two eighths, 160 x 120. One 159
  // wide does not cover it, so the main picture is decoded at an eighth instead, 200 x 150.
  const Case cases[] = {
      {"160 x 120, as cameras write",
       test::EncodeJpeg(Plain(160, 120, kThumbColour)),
       kThumbColour,
       {160, 120}},
      {"larger: decoded at the scale that covers",
       test::EncodeJpeg(Plain(640, 480, kThumbColour)),
       kThumbColour,
       {160, 120}},
      {"progressive",
       test::EncodeJpeg(Plain(160, 120, kThumbColour), {.progressive = true}),
       kThumbColour,
       {160, 120}},
      {"a pixel short", test::EncodeJpeg(Plain(159, 120, kThumbColour)), kMainColour, {200, 150}},
      {"too small", test::EncodeJpeg(Plain(80, 60, kThumbColour)), kMainColour, {200, 150}},
      {"not a JPEG file", Bytes(4000, 0x5A), kMainColour, {200, 150}},
      {"cut short in its scan", truncated, kMainColour, {200, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JpegPreview preview = DecodeJpegPreview(WithThumbnailFile(c.thumbnail), 160);
    // The full size is that of the main picture, even when the pixels come from the thumbnail.
    EXPECT_EQ(preview.fullSize, QSize(1600, 1200));
    ASSERT_EQ(preview.image.size(), c.decoded);
    EXPECT_EQ(preview.image.format(), QImage::Format_RGB888);
    EXPECT_TRUE(Near(preview.image, c.decoded.width() / 2, c.decoded.height() / 2, c.colour));
  }
}

TEST(JpegPreview, TheThumbnailIsTurnedAsThePictureIs) {
  // Left half the thumbnail's colour, right half green; turned right, the stored
  // left column is the upright top row.
  QImage halves = Plain(160, 120, kThumbColour);
  for (int y = 0; y < 120; ++y) {
    // Columns 80 to 159 become green, so the seam lies in the middle of the longer side.
    for (int x = 80; x < 160; ++x) {
      halves.setPixel(x, y, 0x20C020);
    }
  }
  const JpegPreview preview =
      DecodeJpegPreview(WithThumbnailFile(test::EncodeJpeg(halves), 6), 160);
  EXPECT_EQ(preview.fullSize, QSize(1200, 1600));
  ASSERT_EQ(preview.image.size(), QSize(120, 160));
  // Turned right, a stored column becomes the upright row of the same number. Rows 20 and 140
  // therefore come from the blue and green halves, each 60 pixels from the seam, where JPEG blurs
  // the two colours.
  EXPECT_TRUE(Near(preview.image, 60, 20, kThumbColour));
  EXPECT_TRUE(Near(preview.image, 60, 140, 0x20C020));
}

TEST(JpegPreview, OnlyThePreviewUsesTheThumbnail) {
  const Bytes file = WithThumbnailFile(test::EncodeJpeg(Plain(160, 120, kThumbColour)));
  // The thumbnail would cover a preview, but a full decode has to show the main picture's colour.
  const QImage full = DecodeJpeg(file);
  ASSERT_EQ(full.size(), QSize(1600, 1200));
  EXPECT_TRUE(Near(full, 800, 600, kMainColour));
  // Nothing asked: the whole picture.
  EXPECT_TRUE(Near(DecodeJpegPreview(file, 0).image, 800, 600, kMainColour));

  test::TempDir dir;
  const std::string path = dir.File("camera.JPG");
  test::WriteFile(path, std::string(file.begin(), file.end()));
  QSize fullSize;
  // Goes through the file on disk, with the full size handed back through the pointer.
  const QImage preview = LoadPreviewPicture(path, 160, &fullSize);
  EXPECT_EQ(fullSize, QSize(1600, 1200));
  ASSERT_EQ(preview.size(), QSize(160, 120));
  EXPECT_TRUE(Near(preview, 80, 60, kThumbColour));
}

// The same bytes in a buffer of exactly their size, so that a read past the end is
// one past the allocation.
std::optional<JpegPreview> ThumbnailFromHead(const Bytes& file, std::size_t headBytes) {
  const auto exact = std::make_unique<std::uint8_t[]>(headBytes);
  // Reads `headBytes` bytes from the file, so the caller must not ask for more than it holds.
  std::copy_n(file.begin(), headBytes, exact.get());
  return DecodeJpegThumbnail(std::span<const std::uint8_t>(exact.get(), headBytes), 160);
}

TEST(JpegPreview, TheThumbnailIsReadFromTheFilesFirstBytesOnceTheHeaderIsThere) {
  const Bytes file = WithThumbnailFile(test::EncodeJpeg(Plain(160, 120, kThumbColour), {}), 6);
  const JpegPreview whole = DecodeJpegPreview(file, 160);
  const std::size_t headerEnd = test::JpegScanDataOffset(file);
  // With an offset of 0 the condition below would expect a thumbnail from every cut, the empty one
  // included.
  ASSERT_GT(headerEnd, 0u);
  // Cut anywhere before the first scan's data: nothing; from there on: exactly what the
  // whole file shows, its full size included.
  for (std::size_t cut = 0; cut <= headerEnd + 64; cut += cut + 16 < headerEnd ? 7 : 1) {
    // The cut grows by 7 while it is more than 16 bytes short of the header's end, then by 1, so
    // the change is checked to the byte. For a header of 1000 bytes it goes from 980 to 987 and
    // then through every size up to 1064.
    SCOPED_TRACE(testing::Message() << "first " << cut << " of " << headerEnd << " bytes");
    const std::optional<JpegPreview> head = ThumbnailFromHead(file, cut);
    ASSERT_EQ(head.has_value(), cut >= headerEnd);
    if (head) {
      EXPECT_EQ(head->fullSize, whole.fullSize);
      EXPECT_EQ(head->image, whole.image);
    }
  }
  // No thumbnail, or one that does not cover the preview: nothing from the head.
  for (const Bytes& other : {test::EncodeJpeg(Plain(1600, 1200, kMainColour)),
                             WithThumbnailFile(test::EncodeJpeg(Plain(80, 60, kThumbColour)))}) {
    // Even the complete file gives nothing here: this function has no fallback to the main
    // picture, unlike DecodeJpegPreview.
    EXPECT_FALSE(ThumbnailFromHead(other, other.size()).has_value());
  }
  // A side of 0 asks for the whole picture, which a thumbnail cannot stand in for.
  EXPECT_FALSE(DecodeJpegThumbnail(file, 0).has_value());
}

TEST(JpegPreview, AFileWhoseHeaderOutgrowsTheFirstBytesStillShowsItsThumbnail) {
  // A camera file, then one whose thumbnail is followed by 320 KiB of other markers
  // (colour profiles, maker data) before the first scan.
  Bytes padded = test::EncodeJpeg(Plain(1600, 1200, kMainColour));
  for (int i = 0; i < 5; ++i) {
    // A marker's 16-bit length counts its own two bytes, so a payload can have at most 65533
    // bytes; this one has 65531. Five of them make 327655 bytes.
    padded = test::WithApp1(padded, Bytes(65533 - 2, static_cast<std::uint8_t>(i)));
    // Each new block goes right behind the two-byte start marker, so index 3 is the second byte of
    // its own marker. 0xE2 turns it from APP1 into APP2. The Exif block is added after the loop
    // and so ends up in front of all five.
    padded[3] = 0xE2;
  }
  const Bytes thumbnail = test::EncodeJpeg(Plain(160, 120, kThumbColour));
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"header within the first bytes",
       test::WithApp1(test::EncodeJpeg(test::PhotoLikeImage(1600, 1200, 5)),
                      test::WithThumbnail(CameraBlock(false, 8), thumbnail).Build())},
      {"header beyond them",
       test::WithApp1(padded, test::WithThumbnail(CameraBlock(false, 8), thumbnail).Build())},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files have to be larger than 256 KiB for the test to mean anything. A plain picture
    // compresses to far less, so the first case uses a photo-like one, while the second gets its
    // size from the added markers.
    ASSERT_GT(c.file.size(), std::size_t{256} << 10);
    const std::string path = dir.File("camera.jpg");
    test::WriteFile(path, std::string(c.file.begin(), c.file.end()));
    QSize fullSize;
    const QImage preview = LoadPreviewPicture(path, 160, &fullSize);
    EXPECT_EQ(fullSize, QSize(1200, 1600));
    ASSERT_EQ(preview.size(), QSize(120, 160));
    // The thumbnail's colour shows that it was used in both cases, also where the main picture's
    // header ends far behind it.
    EXPECT_TRUE(Near(preview, 60, 80, kThumbColour));
  }
}

}  // namespace
}  // namespace orvalo
