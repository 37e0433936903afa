/*
 * Checks the BMP reader against pictures whose pixels are known by calculation. Paletted, Direct
 * and TrueColor produce the file's bytes and the expected grid from the same formulas; Decode
 * reads those bytes both from a file and from memory, and ExpectPixels compares the result.
 * Hand-written streams cover run-length escapes with exact positions. The malformed cases mostly
 * start from one small picture that decodes, change one aspect and expect an Exception.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/fs/Exception.h"
#include "platform/fs/FileBytes.h"
#include "platform/picture/BmpReader.h"
#include "tests/picture/PictureFixtures.h"
#include "tests/support/TempDir.h"

namespace orvalo {
namespace {

using test::BmpFile;
using test::Bytes;

// Expected pixels as 0xRRGGBB, top row first.
using Grid = std::vector<std::vector<std::uint32_t>>;

// Values of the header's compression field; 0 there means uncompressed.
constexpr std::uint32_t kRle = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;

// Distinct colours for palette indexes.
std::uint32_t PaletteColor(std::uint32_t i) {
  // The multipliers are odd, so each channel alone already differs for all indexes from 0 to 255.
  // Index 0 gives 0x0B1165, which cannot be confused with the black expected for indexes past the
  // palette.
  return ((i * 37 + 11) & 0xFF) << 16 | ((i * 91 + 17) & 0xFF) << 8 | ((i * 53 + 101) & 0xFF);
}

std::vector<std::uint32_t> MakePalette(std::uint32_t count) {
  std::vector<std::uint32_t> palette;
  for (std::uint32_t i = 0; i < count; ++i) palette.push_back(PaletteColor(i));
  return palette;
}

// Steps three bytes per pixel, so the image must be Format_RGB888; ExpectPixels asserts that
// before it calls this.
std::uint32_t PixelAt(const QImage& image, int x, int y) {
  const std::uint8_t* p = image.constScanLine(y) + 3 * x;
  return static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
}

// Format and size are asserted first because the pixel loop indexes both sides without bounds
// checks. expected needs at least one row, and all its rows must be equally long. A failed ASSERT
// leaves just this function, at the first wrong pixel, and the calling test goes on with its next
// case.
void ExpectPixels(const QImage& image, const Grid& expected) {
  ASSERT_EQ(image.format(), QImage::Format_RGB888);
  ASSERT_EQ(image.height(), static_cast<int>(expected.size()));
  ASSERT_EQ(image.width(), static_cast<int>(expected[0].size()));
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      ASSERT_EQ(PixelAt(image, x, y), expected[y][x]) << "pixel " << x << ", " << y;
    }
  }
}

// Rows as stored: bottom row first unless top-down.
template <typename Row>
std::vector<Row> StoredOrder(std::vector<Row> rows, bool topDown) {
  // rows is a copy, so the caller's own rows stay top row first.
  if (!topDown) std::reverse(rows.begin(), rows.end());
  return rows;
}

constexpr int kWidth = 13;  // odd, so that rows of every depth need padding
constexpr int kHeight = 5;

struct Fixture {
  Bytes file;
  Grid expected;
};

// A palette picture; indexes past `colorsUsed` (when set) must come out black.
Fixture Paletted(int bits, std::uint32_t headerBytes, bool topDown, std::uint32_t compression = 0,
                 std::uint32_t colorsUsed = 0) {
  // entries is the palette's length, indexes the range the pixels draw from. With 3 colours used
  // at 8 bits they are 3 and 6, so indexes 3 to 5 occur without a colour of their own. The min
  // keeps every index within the bits of a pixel.
  const std::uint32_t entries = colorsUsed == 0 ? 1u << bits : colorsUsed;
  const std::uint32_t indexes = colorsUsed == 0 ? entries : std::min(2 * colorsUsed, 1u << bits);
  std::vector<std::vector<std::uint32_t>> rows;
  Grid expected;
  for (int y = 0; y < kHeight; ++y) {
    std::vector<std::uint32_t> row;
    std::vector<std::uint32_t> colors;
    for (int x = 0; x < kWidth; ++x) {
      // Long stretches of one index as well as changes at every pixel, so that a
      // run-length encoding uses both kinds of run.
      const std::uint32_t index =
          (x < 6 ? static_cast<std::uint32_t>(y) : x * 3u + y * 5u) % indexes;
      row.push_back(index);
      // At x = 6, y = 1 the raw index is 18 + 5 = 23; modulo 6 that is 5, which lies past a
      // palette of 3, so black is expected.
      colors.push_back(index < entries ? PaletteColor(index) : 0);
    }
    rows.push_back(row);
    expected.push_back(colors);
  }
  BmpFile bmp;
  bmp.headerBytes = headerBytes;
  bmp.width = kWidth;
  // A negative height marks a file whose top row comes first. It has to agree with the flag given
  // to StoredOrder below, or the picture would come out upside down.
  bmp.height = topDown ? -kHeight : kHeight;
  bmp.bitsPerPixel = static_cast<std::uint16_t>(bits);
  bmp.compression = compression;
  bmp.colorsUsed = colorsUsed;
  bmp.palette = MakePalette(entries);
  const auto stored = StoredOrder(rows, topDown);
  if (compression == 0) {
    bmp.pixels = test::PackRows(stored, bits);
  } else {
    std::vector<std::vector<std::uint8_t>> indexRows;
    // The encoder takes one byte per index, at 4 bits too. Indexes are below 256 here, so the
    // narrowing loses nothing.
    for (const auto& r : stored) indexRows.emplace_back(r.begin(), r.end());
    bmp.pixels = test::EncodeRunLength(indexRows, bits);
  }
  return {bmp.Build(), expected};
}

// Scales a channel value of `max` (2^bits - 1) to 8 bits.
std::uint32_t Scaled(std::uint32_t value, std::uint32_t max) {
  // Adding half of max rounds to the nearest value instead of down. For 16 in a 5-bit channel:
  // (4080 + 15) / 31 = 132, where the exact value is about 131.6. The product has to fit 32 bits,
  // which holds for the channels of up to 12 bits used here.
  return (value * 255 + max / 2) / max;
}

// The position of the mask's lowest set bit: 0x07E0 gives 5. The mask must not be zero, since the
// result would then be 32 and shifting a 32-bit value by that much is undefined.
int ShiftOf(std::uint32_t mask) {
  return std::countr_zero(mask);
}

// A direct-colour picture of 16 or 32 bits with the given masks (all zero: the
// uncompressed defaults). `garbage` fills the bits no mask covers.
Fixture Direct(int bits, std::uint32_t headerBytes, bool topDown,
               std::array<std::uint32_t, 3> masks, std::uint32_t garbage = 0) {
  // Only the red mask is looked at, so a caller passes either three real masks or all zeros.
  const bool defaults = masks[0] == 0;
  const std::array<std::uint32_t, 3> used =
      defaults ? (bits == 16 ? std::array<std::uint32_t, 3>{0x7C00, 0x03E0, 0x001F}
                             : std::array<std::uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF})
               : masks;
  std::uint32_t all = used[0] | used[1] | used[2];
  std::vector<std::vector<std::uint32_t>> rows;
  Grid expected;
  for (int y = 0; y < kHeight; ++y) {
    std::vector<std::uint32_t> row;
    std::vector<std::uint32_t> colors;
    for (int x = 0; x < kWidth; ++x) {
      // Sets the bits outside the masks, so that a reader which lets them leak into a channel
      // gives wrong colours. With the 16-bit defaults, for example, bit 15 belongs to no channel.
      std::uint32_t pixel = garbage & ~all;
      std::uint32_t rgb = 0;
      for (int c = 0; c < 3; ++c) {
        // The channel's largest value: 0x07E0 >> 5 = 63. This relies on the mask being one
        // unbroken run of bits.
        const std::uint32_t max = used[c] >> ShiftOf(used[c]);
        // Covers 0 and the maximum of each channel.
        const std::uint32_t value =
            (static_cast<std::uint32_t>(x * 97 + y * 31 + c * 7) * 2654435761u >> 7) % (max + 1);
        // Column 0 is therefore black and column 1 white under any masks, which checks both ends
        // of the scaling; the other columns get scattered values.
        const std::uint32_t v = (x == 0) ? 0 : (x == 1 ? max : value);
        pixel |= v << ShiftOf(used[c]);
        // The expected colour puts channel 0 at bit 16, channel 1 at bit 8 and channel 2 at bit 0,
        // wherever the masks put them in the file.
        rgb |= Scaled(v, max) << (16 - 8 * c);
      }
      row.push_back(pixel);
      colors.push_back(rgb);
    }
    rows.push_back(row);
    expected.push_back(colors);
  }
  BmpFile bmp;
  bmp.headerBytes = headerBytes;
  bmp.width = kWidth;
  bmp.height = topDown ? -kHeight : kHeight;
  bmp.bitsPerPixel = static_cast<std::uint16_t>(bits);
  if (!defaults) {
    bmp.compression = kBitFields;
    for (int c = 0; c < 3; ++c) bmp.masks[c] = masks[c];
    // Headers of 52 bytes and more have fields for the masks. A 40-byte header has none, so the
    // masks follow it as separate data.
    bmp.writeMasksAfterHeader = headerBytes < 52;
  }
  bmp.pixels = test::PackRows(StoredOrder(rows, topDown), bits);
  return {bmp.Build(), expected};
}

// Uses a different formula for each channel, so swapped channels or axes show up. At x = 2, y = 1
// the colour is 38, 52, 17 for red, green and blue, or 0x263411, stored as the bytes 11 34 26.
Fixture TrueColor(std::uint32_t headerBytes, bool topDown) {
  std::vector<std::vector<std::uint32_t>> rows;
  Grid expected;
  for (int y = 0; y < kHeight; ++y) {
    std::vector<std::uint32_t> row;
    std::vector<std::uint32_t> colors;
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t rgb =
          ((x * 19u) & 0xFF) << 16 | ((y * 47u + 5) & 0xFF) << 8 | ((x * y * 7u + 3) & 0xFF);
      row.push_back(rgb);  // stored blue first: the little-endian bytes of 0xRRGGBB
      colors.push_back(rgb);
    }
    rows.push_back(row);
    expected.push_back(colors);
  }
  BmpFile bmp;
  bmp.headerBytes = headerBytes;
  bmp.width = kWidth;
  bmp.height = topDown ? -kHeight : kHeight;
  bmp.bitsPerPixel = 24;
  bmp.pixels = test::PackRows(StoredOrder(rows, topDown), 24);
  return {bmp.Build(), expected};
}

// Decodes from memory and, through a file, with the reader that reads rows straight
// into the image; both must agree, in their pixels or in failing.
QImage Decode(const Bytes& file) {
  bool fileFailed = false;
  // Lives outside the block so that it outlasts the temporary directory and can be compared with
  // the picture from memory.
  QImage fromFile;
  {
    test::TempDir dir;
    const std::string path = dir.File("picture.bmp");
    test::WriteFile(path, std::string(file.begin(), file.end()));
    try {
      PictureFile source(path);
      fromFile = ReadBmp(source);
    } catch (const Exception&) {
      // Only noted here: the decode from memory still has to run, to show whether it fails as
      // well.
      fileFailed = true;
    }
  }
  QImage fromMemory;
  try {
    fromMemory = DecodeBmp(std::span<const std::uint8_t>(file));
  } catch (const Exception&) {
    EXPECT_TRUE(fileFailed) << "read from a file, the picture loads";
    // Passed on so that the malformed cases can expect the exception from Decode itself. If only
    // the file version fails, that is recorded as a test failure below and the picture from memory
    // is returned.
    throw;
  }
  EXPECT_FALSE(fileFailed) << "read from a file, the picture fails";
  EXPECT_EQ(fromFile, fromMemory) << "read from a file, the picture differs";
  return fromMemory;
}

const std::uint32_t kHeaderSizes[] = {12, 40, 56, 108, 124};

TEST(BmpReader, UncompressedDepthsHeadersAndRowOrders) {
  for (std::uint32_t header : kHeaderSizes) {
    for (bool topDown : {false, true}) {
      if (header == 12 && topDown) continue;  // the core header's height is unsigned
      for (int bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE("header " + std::to_string(header) + ", " + std::to_string(bits) + " bits" +
                     (topDown ? ", top-down" : ", bottom-up"));
        // Up to 8 bits a pixel is a palette index, 24 bits hold plain colour bytes, and 16 and 32
        // bits go through masks. Zero masks select the defaults, and the all-ones garbage fills
        // the bits they leave unused, such as the top byte at 32 bits.
        const Fixture f = bits <= 8    ? Paletted(bits, header, topDown)
                          : bits == 24 ? TrueColor(header, topDown)
                                       : Direct(bits, header, topDown, {0, 0, 0}, 0xFFFFFFFF);
        ExpectPixels(Decode(f.file), f.expected);
      }
    }
  }
}

TEST(BmpReader, RunLengthDepthsHeadersAndRowOrders) {
  // The 12-byte header is left out because it has no compression field.
  for (std::uint32_t header : {40u, 56u, 108u, 124u}) {
    for (bool topDown : {false, true}) {
      for (std::uint32_t compression : {kRle, kRle4}) {
        const int bits = compression == kRle ? 8 : 4;
        SCOPED_TRACE("header " + std::to_string(header) + ", RLE" + std::to_string(bits) +
                     (topDown ? ", top-down" : ", bottom-up"));
        const Fixture f = Paletted(bits, header, topDown, compression);
        ExpectPixels(Decode(f.file), f.expected);
      }
    }
  }
}

TEST(BmpReader, BitFieldMasks) {
  struct Case {
    const char* name;
    int bits;
    std::uint32_t header;
    std::array<std::uint32_t, 3> masks;
  };
  // The 5-5-5 masks equal the 16-bit defaults, but since they are not zero they are written to the
  // file and read as bit fields. The 10-bit and 12-bit channels have to be scaled down: 2048 of
  // 4095 becomes 128.
  const Case cases[] = {
      {"5-6-5 after a 40-byte header", 16, 40, {0xF800, 0x07E0, 0x001F}},
      {"5-5-5 after a 40-byte header", 16, 40, {0x7C00, 0x03E0, 0x001F}},
      {"4-4-4 inside a 56-byte header", 16, 56, {0x0F00, 0x00F0, 0x000F}},
      {"1-bit channels inside a 108-byte header", 16, 108, {0x8000, 0x4000, 0x0001}},
      {"8-8-8 blue first inside a 124-byte header", 32, 124, {0x000000FF, 0x0000FF00, 0x00FF0000}},
      {"10-10-10 inside a 108-byte header", 32, 108, {0x3FF00000, 0x000FFC00, 0x000003FF}},
      {"12-bit red at the top after a 40-byte header",
       32,
       40,
       {0xFFF00000, 0x000FF000, 0x00000F00}},
  };
  for (const Case& c : cases) {
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (topDown ? ", top-down" : ", bottom-up"));
      const Fixture f = Direct(c.bits, c.header, topDown, c.masks, 0xFFFFFFFF);
      ExpectPixels(Decode(f.file), f.expected);
    }
  }
}

TEST(BmpReader, PaletteSizes) {
  // A palette of biClrUsed entries; indexes past it are black.
  for (int bits : {4, 8}) {
    SCOPED_TRACE(std::to_string(bits) + " bits, 3 colours used");
    const Fixture f = Paletted(bits, 40, false, 0, 3);
    ExpectPixels(Decode(f.file), f.expected);
  }
  {
    SCOPED_TRACE("RLE8, 5 colours used");
    // With 5 colours the pixels draw from indexes 0 to 9, so runs of indexes past the palette are
    // decoded as well.
    const Fixture f = Paletted(8, 40, false, kRle, 5);
    ExpectPixels(Decode(f.file), f.expected);
  }
  {
    // A palette that declares more entries than lie before the pixel data keeps
    // the ones that do.
    SCOPED_TRACE("palette cut short by the pixel data offset");
    BmpFile bmp;
    bmp.width = 4;
    bmp.height = 1;
    bmp.bitsPerPixel = 8;
    bmp.colorsUsed = 4;
    bmp.palette = MakePalette(4);
    bmp.pixels = {0, 1, 2, 3};
    Bytes file = bmp.Build();
    // Drop the last two entries: the pixel data now follows two entries.
    file.erase(file.begin() + 54 + 8, file.begin() + 54 + 16);
    // The field at offset 10 holds the start of the pixel data. It now points to 62, after the 54
    // header bytes and two entries of 4 bytes, while the header still declares 4 colours. Pixels 2
    // and 3 thus lose their entries and turn black.
    test::Poke32(file, 10, 54 + 8);
    ExpectPixels(Decode(file), {{PaletteColor(0), PaletteColor(1), 0, 0}});
  }
}

// Hand-made run-length streams over a 6 x 3 picture whose palette entry 0 is not
// black, so that skipped pixels show which colour they take.
TEST(BmpReader, RunLengthEscapes) {
  const std::uint32_t o = PaletteColor(0);
  auto c = [](std::uint32_t i) { return PaletteColor(i); };
  struct Case {
    const char* name;
    std::uint32_t compression;
    Bytes stream;  // the bottom row first
    // Top row first, so the stream's first row is the last one listed here.
    Grid expected;
  };
  // A pair (n, i) with n > 0 draws n pixels; after a 0 come 0 for end of line, 1 for end of
  // bitmap, 2 for a delta, or a count of literal pixels padded to an even number of bytes. In the
  // first case 3 pixels put x at 3, the delta of 1, 1 moves to x = 4 one row up, and the run of 2
  // fills the row. In the last, 5 literals take 3 bytes plus 1 of padding.
  const Case cases[] = {
      {"delta skips to the next row",
       kRle,
       {3, 1, 0, 2, 1, 1, 2, 5, 0, 0, 0, 1},
       {{o, o, o, o, o, o}, {o, o, o, o, c(5), c(5)}, {c(1), c(1), c(1), o, o, o}}},
      {"end of bitmap leaves the rest",
       kRle,
       {6, 7, 0, 1},
       {{o, o, o, o, o, o}, {o, o, o, o, o, o}, {c(7), c(7), c(7), c(7), c(7), c(7)}}},
      {"data ending without end of bitmap",
       kRle,
       {6, 7, 0, 0, 6, 8},
       {{o, o, o, o, o, o},
        {c(8), c(8), c(8), c(8), c(8), c(8)},
        {c(7), c(7), c(7), c(7), c(7), c(7)}}},
      {"odd absolute run with its padding byte",
       kRle,
       {0, 3, 1, 2, 3, 0, 3, 9, 0, 1},
       {{o, o, o, o, o, o}, {o, o, o, o, o, o}, {c(1), c(2), c(3), c(9), c(9), c(9)}}},
      {"end of line in the middle of a row",
       kRle,
       {2, 4, 0, 0, 1, 6, 0, 1},
       {{o, o, o, o, o, o}, {c(6), o, o, o, o, o}, {c(4), c(4), o, o, o, o}}},
      {"RLE4 run alternates its two indexes",
       kRle4,
       {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1},
       {{o, o, o, o, o, o}, {c(3), c(4), c(5), o, o, o}, {c(1), c(2), c(1), c(2), c(1), o}}},
      {"RLE4 absolute run of 5 with its padding byte",
       kRle4,
       {0, 5, 0x9A, 0xBC, 0xD0, 0, 1, 0xE0, 0, 1},
       {{o, o, o, o, o, o}, {o, o, o, o, o, o}, {c(9), c(10), c(11), c(12), c(13), c(14)}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    BmpFile bmp;
    bmp.width = 6;
    bmp.height = 3;
    bmp.bitsPerPixel = k.compression == kRle ? 8 : 4;
    bmp.compression = k.compression;
    bmp.palette = MakePalette(16);
    bmp.pixels = k.stream;
    ExpectPixels(Decode(bmp.Build()), k.expected);
  }
}

// A valid 4 x 4, 8-bit picture that the malformed cases change.
BmpFile ValidBase() {
  BmpFile bmp;
  bmp.width = 4;
  bmp.height = 4;
  bmp.bitsPerPixel = 8;
  bmp.palette = MakePalette(4);
  // Four one-byte pixels fill a row to a multiple of 4, so 16 bytes are the complete data with no
  // padding.
  bmp.pixels = Bytes(16, 1);
  return bmp;
}

TEST(BmpReader, ValidBaseDecodes) {
  // The malformed cases below fail because of what they change, not by accident.
  EXPECT_EQ(Decode(ValidBase().Build()).size(), QSize(4, 4));
}

TEST(BmpReader, MalformedFilesFailCleanly) {
  struct Case {
    const char* name;
    // Builds the file only when its case runs, so a case's bytes are made under its own trace.
    std::function<Bytes()> make;
  };
  // Changes the description before the file is built, for cases where the written fields
  // themselves are wrong.
  auto edit = [](std::function<void(BmpFile&)> change) {
    return [change] {
      BmpFile bmp = ValidBase();
      change(bmp);
      return bmp.Build();
    };
  };
  // Changes the finished bytes instead, to reach places such as the signature and the header size
  // at offset 14.
  auto bytes = [](std::function<void(Bytes&)> change) {
    return [change] {
      Bytes file = ValidBase().Build();
      change(file);
      return file;
    };
  };
  auto truncated = [](std::size_t size) {
    return [size] {
      Bytes file = ValidBase().Build();
      file.resize(size);
      return file;
    };
  };
  auto rle8 = [](int width, int height, Bytes stream) {
    // Captures by value, because the parameters are gone by the time the maker is called.
    return [=] {
      BmpFile bmp;
      bmp.width = width;
      bmp.height = height;
      bmp.bitsPerPixel = 8;
      bmp.compression = kRle;
      bmp.palette = MakePalette(16);
      bmp.pixels = stream;
      return bmp.Build();
    };
  };
  auto masks16 = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return [=] {
      BmpFile bmp;
      bmp.width = 2;
      bmp.height = 2;
      bmp.bitsPerPixel = 16;
      bmp.compression = kBitFields;
      bmp.masks[0] = r;
      bmp.masks[1] = g;
      bmp.masks[2] = b;
      bmp.writeMasksAfterHeader = true;
      // Two rows of two 16-bit pixels take 4 bytes each, so the data is complete and only the
      // masks can be at fault.
      bmp.pixels = Bytes(8, 0xFF);
      return bmp.Build();
    };
  };
  const std::size_t fullSize = ValidBase().Build().size();
  // The run-length streams break one bound each. On a picture 4 wide, a run of 2 followed by a
  // delta of 3 would put x at 5; on one 2 high, a delta of 3 rows leaves the picture. The 2 x 1
  // stream ends its only row and then draws again.
  const Case cases[] = {
      {"empty", truncated(0)},
      {"signature only", truncated(2)},
      {"file header only", truncated(14)},
      {"cut inside the information header", truncated(30)},
      {"cut inside the palette", truncated(60)},
      {"cut inside the pixel data", truncated(fullSize - 1)},
      {"no pixel data", truncated(fullSize - 16)},
      {"signature BA", bytes([](Bytes& f) { f[1] = 'A'; })},
      {"header size 0", bytes([](Bytes& f) { test::Poke32(f, 14, 0); })},
      {"header size 16", bytes([](Bytes& f) { test::Poke32(f, 14, 16); })},
      {"header size 39", bytes([](Bytes& f) { test::Poke32(f, 14, 39); })},
      {"header past the end", bytes([](Bytes& f) { test::Poke32(f, 14, 1000); })},
      {"header size 4 GiB", bytes([](Bytes& f) { test::Poke32(f, 14, 0xFFFFFFFF); })},
      {"pixel offset past the end", edit([](BmpFile& b) { b.pixelOffset = 100000; })},
      {"pixel offset 4 GiB", edit([](BmpFile& b) { b.pixelOffset = 0xFFFFFFFF; })},
      {"pixel offset inside the header", edit([](BmpFile& b) { b.pixelOffset = 20; })},
      {"pixel offset leaving too little data",
       edit([](BmpFile& b) { b.pixelOffset = 54 + 16 + 4; })},
      {"width 0", edit([](BmpFile& b) { b.width = 0; })},
      {"negative width", edit([](BmpFile& b) { b.width = -4; })},
      {"height 0", edit([](BmpFile& b) { b.height = 0; })},
      {"height INT32_MIN", edit([](BmpFile& b) { b.height = INT32_MIN; })},
      {"core header width 0", edit([](BmpFile& b) {
         b.headerBytes = 12;
         b.width = 0;
       })},
      {"0 planes", edit([](BmpFile& b) { b.planes = 0; })},
      {"2 planes", edit([](BmpFile& b) { b.planes = 2; })},
      {"0 bits", edit([](BmpFile& b) { b.bitsPerPixel = 0; })},
      {"2 bits", edit([](BmpFile& b) { b.bitsPerPixel = 2; })},
      {"64 bits", edit([](BmpFile& b) { b.bitsPerPixel = 64; })},
      {"JPEG compression", edit([](BmpFile& b) { b.compression = 4; })},
      {"PNG compression", edit([](BmpFile& b) { b.compression = 5; })},
      {"unknown compression", edit([](BmpFile& b) { b.compression = 99; })},
      {"RLE8 at 4 bits", edit([](BmpFile& b) {
         b.compression = kRle;
         b.bitsPerPixel = 4;
       })},
      {"RLE4 at 8 bits", edit([](BmpFile& b) { b.compression = kRle4; })},
      {"bit fields at 8 bits", edit([](BmpFile& b) { b.compression = kBitFields; })},
      {"bit fields at 24 bits", edit([](BmpFile& b) {
         b.compression = kBitFields;
         b.bitsPerPixel = 24;
       })},
      {"zero red mask", masks16(0, 0x03E0, 0x001F)},
      {"zero masks", masks16(0, 0, 0)},
      {"mask with a gap", masks16(0x0F0F, 0x00F0, 0x1000)},
      {"mask past 16 bits", masks16(0x1F0000, 0x03E0, 0x001F)},
      {"masks past the end of the file",
       [] {
         // Three masks after the 54 header bytes would end at offset 66. Cut to 60, the file has
         // room for one mask and half of the next.
         BmpFile bmp;
         bmp.width = 1;
         bmp.height = 1;
         bmp.bitsPerPixel = 32;
         bmp.compression = kBitFields;
         Bytes f = bmp.Build();
         f.resize(60);
         return f;
       }},
      {"huge uncompressed picture in a small file", edit([](BmpFile& b) {
         // 100 million pixels lie below the cap tested further down, so it is the missing data, 16
         // bytes instead of 100 million, that must be noticed.
         b.width = 100000;
         b.height = 1000;
       })},
      {"1-bit picture at the pixel cap in a small file", edit([](BmpFile& b) {
         // 16384 * 8192 is 134217728 pixels. At 1 bit each that calls for 16777216 bytes of data,
         // far more than the file has.
         b.width = 16384;
         b.height = 8192;
         b.bitsPerPixel = 1;
         b.palette = MakePalette(2);
       })},
      {"core header 65535 x 65535", edit([](BmpFile& b) {
         // The pixel count, 4294836225, just fits 32 unsigned bits, but the size at 3 bytes per
         // pixel does not.
         b.headerBytes = 12;
         b.width = 65535;
         b.height = 65535;
         b.bitsPerPixel = 24;
         b.palette = {};
       })},
      {"above the pixel cap", edit([](BmpFile& b) {
         // 134560000 pixels, slightly more than in the case at the cap. A row of 11600 bits takes
         // 1450 bytes, padded to 1452, and the data is supplied in full, so only the pixel count
         // is left to refuse.
         b.width = 11600;
         b.height = -11600;
         b.bitsPerPixel = 1;
         b.palette = MakePalette(2);
         b.pixels = Bytes(11600u * 1452u, 0);
       })},
      {"run-length picture larger than its data allows", rle8(8000, 8000, {0, 1, 0, 1, 0, 1})},
      {"run past the end of the row", rle8(4, 2, {5, 1, 0, 1})},
      {"absolute run past the end of the row", rle8(4, 2, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1})},
      {"absolute run cut short", rle8(8, 2, {0, 5, 1, 2})},
      {"delta past the right edge", rle8(4, 2, {2, 1, 0, 2, 3, 0, 0, 1})},
      {"delta past the bottom", rle8(4, 2, {0, 2, 0, 3, 0, 1})},
      {"delta cut short", rle8(4, 2, {0, 0, 0, 2, 1})},
      {"run after the last row", rle8(2, 1, {2, 1, 0, 0, 2, 1, 0, 1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = c.make();
    // Decode adds its own check that reading from a file fails too, so a case passes only if both
    // ways refuse it.
    EXPECT_THROW(Decode(file), Exception);
  }
}

TEST(BmpReader, PixelLimitIsInclusive) {
  BmpFile bmp = ValidBase();
  const Bytes file = bmp.Build();
  DecodeLimits limits;
  // The base picture has exactly 4 * 4 = 16 pixels: a limit of 16 lets it through and 15 does not.
  // DecodeBmp is called directly because Decode takes no limits.
  limits.maxPixels = 16;
  EXPECT_EQ(DecodeBmp(file, limits).size(), QSize(4, 4));
  limits.maxPixels = 15;
  EXPECT_THROW(DecodeBmp(file, limits), Exception);
}

TEST(BmpReader, LastRowWithoutPaddingDecodes) {
  // Some writers leave out the padding after the last row.
  BmpFile bmp;
  bmp.width = 1;
  bmp.height = 2;
  bmp.bitsPerPixel = 24;
  // A 24-bit row of one pixel takes 3 bytes and 1 of padding. The bottom row has its padding and
  // the top row, stored last, does not, which makes 7 bytes instead of 8. Blue comes first, so 03
  // 02 01 is 0x010203.
  bmp.pixels = {0x03, 0x02, 0x01, 0, 0x30, 0x20, 0x10};
  ExpectPixels(Decode(bmp.Build()), {{0x102030}, {0x010203}});
}

}  // namespace
}  // namespace orvalo
