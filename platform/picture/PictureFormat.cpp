/*
 * Decides which reader a picture file goes to, and runs that reader for the formats delivered row
 * by row. Signature bytes are tested first, and the extension table answers only when they match
 * nothing. That same table supplies the list of kinds, so lookup by extension and the list cannot
 * disagree. Nothing here keeps changing state: the tables are constants, and each decode works on
 * the caller's bytes and row destination.
 */
#include "platform/picture/PictureFormat.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "platform/fs/Exception.h"
#include "platform/picture/GifReader.h"
#include "platform/picture/HeifReader.h"
#include "platform/picture/PngReader.h"
#include "platform/picture/WebpReader.h"

namespace orvalo {
namespace {

// The size test comes first so that the comparison never reads past a short head. A literal passed
// as `text` ends at its first zero byte, so a signature containing one would be compared only up
// to there.
bool StartsWith(std::span<const std::uint8_t> head, std::size_t at, std::string_view text) {
  return head.size() >= at + text.size() &&
         std::memcmp(head.data() + at, text.data(), text.size()) == 0;
}

// The major brands of the HEIF files the decoders read: HEVC stills and sequences,
// AVIF, and the general image and sequence brands.
constexpr std::array<std::string_view, 12> kHeifBrands = {
    "heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs", "mif1", "msf1", "avif", "avis"};

}  // namespace

PictureFormat FormatOfContent(std::span<const std::uint8_t> head) {
  if (StartsWith(head, 0, "\xFF\xD8\xFF")) {
    return PictureFormat::Jpeg;
  }
  if (StartsWith(head, 0, "BM")) {
    return PictureFormat::Bmp;
  }
  if (StartsWith(head, 0, "\x89PNG\r\n\x1A\n")) {
    return PictureFormat::Png;
  }
  if (StartsWith(head, 0, "GIF87a") || StartsWith(head, 0, "GIF89a")) {
    return PictureFormat::Gif;
  }
  // Bytes 4 to 7 hold the RIFF length, which varies by file, so they are skipped. Other RIFF
  // files, such as WAVE sound, fall through to Unknown.
  if (StartsWith(head, 0, "RIFF") && StartsWith(head, 8, "WEBP")) {
    return PictureFormat::WebP;
  }
  // "ftyp" at 4 proves only 8 bytes, while the brand takes bytes 8 to 11, hence the test for 12.
  if (StartsWith(head, 4, "ftyp") && head.size() >= 12) {
    const std::string_view brand(reinterpret_cast<const char*>(head.data()) + 8, 4);
    if (std::find(kHeifBrands.begin(), kHeifBrands.end(), brand) != kHeifBrands.end()) {
      return PictureFormat::Heif;
    }
  }
  return PictureFormat::Unknown;
}

std::span<const PictureKind> PictureKinds() {
  // These arrays are static because the table's spans point into them and are used after the
  // return.
  static constexpr std::array<std::string_view, 3> kJpeg = {"jpg", "jpeg", "jpe"};
  static constexpr std::array<std::string_view, 1> kBmp = {"bmp"};
  static constexpr std::array<std::string_view, 1> kPng = {"png"};
  static constexpr std::array<std::string_view, 1> kGif = {"gif"};
  static constexpr std::array<std::string_view, 1> kWebP = {"webp"};
  static constexpr std::array<std::string_view, 3> kHeif = {"heic", "heif", "hif"};
  static constexpr std::array<std::string_view, 1> kAvif = {"avif"};
  static constexpr std::array<PictureKind, 7> kKinds = {{
      {"jpeg", PictureFormat::Jpeg, kJpeg},
      {"bitmap", PictureFormat::Bmp, kBmp},
      {"png", PictureFormat::Png, kPng},
      {"gif", PictureFormat::Gif, kGif},
      {"webp", PictureFormat::WebP, kWebP},
      {"heif", PictureFormat::Heif, kHeif},
      {"avif", PictureFormat::Heif, kAvif},
  }};
  return kKinds;
}

PictureFormat FormatOfExtension(const std::string& extension) {
  for (const PictureKind& kind : PictureKinds()) {
    // The match is exact: "jpe" gives Jpeg, while "JPG", ".jpg" or an empty string gives Unknown.
    if (std::find(kind.extensions.begin(), kind.extensions.end(), extension) !=
        kind.extensions.end()) {
      return kind.format;
    }
  }
  return PictureFormat::Unknown;
}

PictureFormat FormatOfFile(std::span<const std::uint8_t> head, const std::string& extension) {
  const PictureFormat content = FormatOfContent(head);
  // PNG bytes with extension "jpg" give Png; an "ftyp" file of an unlisted brand with extension
  // "heic" still gives Heif.
  return content != PictureFormat::Unknown ? content : FormatOfExtension(extension);
}

void ReadPictureRows(PictureFormat format, std::span<const std::uint8_t> file, PictureRows& out,
                     const DecodeLimits& limits) {
  switch (format) {
    case PictureFormat::Png:
      return ReadPng(file, out, limits);
    case PictureFormat::Gif:
      return ReadGif(file, out, limits);
    case PictureFormat::WebP:
      return ReadWebp(file, out, limits);
    case PictureFormat::Heif:
      return ReadHeif(file, out, limits);
    case PictureFormat::Unknown:
    case PictureFormat::Bmp:
    case PictureFormat::Jpeg:
      break;
  }
  throw Exception("Not a picture read row by row");
}

}  // namespace orvalo
