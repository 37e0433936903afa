#pragma once

#include <cstdint>
#include <span>

namespace orvalo {

// Geometry of the fallback picture, in pixels from its top-left corner.
inline constexpr int kFallbackWidthPx = 72;
inline constexpr int kFallbackHeightPx = 65;
// Each letter is a 5 x 7 block glyph drawn with 3 x 3 pixel blocks, 2 pixels apart.
inline constexpr int kFallbackBlockPx = 3;
inline constexpr int kFallbackGlyphWidthPx = 5 * kFallbackBlockPx;
inline constexpr int kFallbackGlyphHeightPx = 7 * kFallbackBlockPx;
inline constexpr int kFallbackGlyphGapPx = 2;
// "BAD" on the first line, "PIC!" on the second, each centred.
inline constexpr int kFallbackLine1TopPx = 7;
inline constexpr int kFallbackLine2TopPx = 36;

// The fallback picture as a Windows bitmap file: 72 x 65 pixels, 24 bits per pixel,
// uncompressed, rows bottom-up; black block capitals on white. Built at compile time.
std::span<const std::uint8_t> FallbackBitmapFile();

}  // namespace orvalo
