/*
 * Draws a two-line notice as a complete bitmap file held in a constant array. The builder writes
 * the headers, then asks for each pixel whether either text line puts ink there; that test centres
 * the line, finds the letter under the pixel and looks up one cell of its glyph. The work is done
 * in constant evaluation, where an index outside an array stops the build.
 */
#include "platform/picture/FallbackPicture.h"

#include <array>
#include <string_view>

namespace orvalo {
namespace {

// Rows of a 5 x 7 glyph, top first; '#' is ink.
struct Glyph {
  char letter;
  std::array<std::string_view, 7> rows;
};

constexpr std::array<Glyph, 7> kFont = {{
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'C', {".####", "#....", "#....", "#....", "#....", "#....", ".####"}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
}};

constexpr int kRowBytes = kFallbackWidthPx * 3;  // a multiple of 4: no row padding
constexpr int kPixelOffset = 14 + 40;
constexpr int kFileBytes = kPixelOffset + kRowBytes * kFallbackHeightPx;

// A letter without a glyph comes out as B, the first entry, so new text needs its letters added to
// kFont.
constexpr const Glyph& GlyphOf(char letter) {
  for (const Glyph& g : kFont) {
    if (g.letter == letter) {
      return g;
    }
  }
  return kFont[0];
}

// No gap follows the last letter: "BAD" is 3 * 17 - 2 = 49 pixels wide.
constexpr int LineWidthPx(std::string_view text) {
  return static_cast<int>(text.size()) * (kFallbackGlyphWidthPx + kFallbackGlyphGapPx) -
         kFallbackGlyphGapPx;
}

// For "BAD" at x 30, y 10: left is (72 - 49) / 2 = 11, so x is 19 pixels in, which is letter 1,
// pixel 2; glyph row 1, column 0 of the A is ink.
constexpr bool InkAt(std::string_view text, int topPx, int x, int y) {
  const int left = (kFallbackWidthPx - LineWidthPx(text)) / 2;
  // Division rounds towards zero, so without the test on x the pixels just left of the text would
  // count as letter 0.
  if (y < topPx || y >= topPx + kFallbackGlyphHeightPx || x < left) {
    return false;
  }
  const int pitch = kFallbackGlyphWidthPx + kFallbackGlyphGapPx;
  const int index = (x - left) / pitch;
  const int inGlyph = (x - left) % pitch;
  if (index >= static_cast<int>(text.size()) || inGlyph >= kFallbackGlyphWidthPx) {
    return false;
  }
  const Glyph& g = GlyphOf(text[static_cast<std::size_t>(index)]);
  return g.rows[static_cast<std::size_t>((y - topPx) / kFallbackBlockPx)]
               [static_cast<std::size_t>(inGlyph / kFallbackBlockPx)] == '#';
}

constexpr void Put32(std::array<std::uint8_t, kFileBytes>& file, int at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    file[static_cast<std::size_t>(at + i)] = (value >> (8 * i)) & 0xFF;
  }
}

constexpr std::array<std::uint8_t, kFileBytes> MakeFallbackBitmap() {
  // The header fields not written below, compression among them, rely on this zero fill.
  std::array<std::uint8_t, kFileBytes> file{};
  file[0] = 'B';
  file[1] = 'M';
  Put32(file, 2, kFileBytes);
  Put32(file, 10, kPixelOffset);
  Put32(file, 14, 40);
  Put32(file, 18, kFallbackWidthPx);
  Put32(file, 22, kFallbackHeightPx);  // positive: bottom-up
  Put32(file, 26, 1 | 24 << 16);       // one plane, 24 bits per pixel
  Put32(file, 34, kRowBytes * kFallbackHeightPx);
  Put32(file, 38, 2835);  // 72 dots per inch
  Put32(file, 42, 2835);
  for (int y = 0; y < kFallbackHeightPx; ++y) {
    // Picture row 0 goes to stored row 64, the last one, as the positive height demands.
    const int row = kFallbackHeightPx - 1 - y;
    for (int x = 0; x < kFallbackWidthPx; ++x) {
      const bool ink =
          InkAt("BAD", kFallbackLine1TopPx, x, y) || InkAt("PIC!", kFallbackLine2TopPx, x, y);
      const std::uint8_t value = ink ? 0 : 255;
      for (int c = 0; c < 3; ++c) {
        file[static_cast<std::size_t>(kPixelOffset + row * kRowBytes + x * 3 + c)] = value;
      }
    }
  }
  return file;
}

constexpr std::array<std::uint8_t, kFileBytes> kFallbackBitmap = MakeFallbackBitmap();

}  // namespace

std::span<const std::uint8_t> FallbackBitmapFile() {
  return kFallbackBitmap;
}

}  // namespace orvalo
