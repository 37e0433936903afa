#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/picture/PictureLimits.h"
#include "platform/picture/PictureRows.h"

namespace orvalo {

// The kinds of picture file read.
enum class PictureFormat { Unknown, Bmp, Jpeg, Png, Gif, WebP, Heif };

// How many of a file's first bytes FormatOfContent looks at.
inline constexpr std::size_t kFormatHeadBytes = 16;

// The format a file's first bytes show by its signature: "BM", FF D8 FF, PNG's
// eight bytes, "GIF87a"/"GIF89a", "RIFF" with "WEBP", or an ISO box "ftyp" of a
// HEIF brand (HEIC, AVIF and the general ones). Unknown for anything else,
// including a file too short to tell.
PictureFormat FormatOfContent(std::span<const std::uint8_t> head);

// One kind of picture file as users know it, and the lower-case extensions that
// name it, its usual one first. The file dialogs offer one entry per kind.
struct PictureKind {
  std::string_view name;
  PictureFormat format;
  std::span<const std::string_view> extensions;
};

// Every kind read, in the order the file dialogs offer them: jpeg (jpg, jpeg,
// jpe), bitmap (bmp), png, gif, webp, heif (heic, heif, hif), avif. A reader's
// kinds are listed here and nowhere else.
std::span<const PictureKind> PictureKinds();

// The format a lower-case file extension names among PictureKinds'; Unknown for
// any other.
PictureFormat FormatOfExtension(const std::string& extension);

// The format of a file: its content's, or its extension's when the content is
// unknown (an empty file, one cut short before its signature).
PictureFormat FormatOfFile(std::span<const std::uint8_t> head, const std::string& extension);

// Decodes a file of one of the formats read row by row (PNG, GIF, WebP, HEIF)
// into `out`, as that format's reader does (PngReader.h, GifReader.h,
// WebpReader.h, HeifReader.h). Throws orvalo::Exception for the others.
void ReadPictureRows(PictureFormat format, std::span<const std::uint8_t> file, PictureRows& out,
                     const DecodeLimits& limits = {});

}  // namespace orvalo
