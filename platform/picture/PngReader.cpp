#include "platform/picture/PngReader.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/picture/ColorProfile.h"
#include "platform/picture/Exif.h"
#include "platform/picture/ReaderSupport.h"

namespace orvalo {
namespace {

constexpr const char* kKind = "PNG";

// libpng reports a fatal error by a jump back to the setjmp of the phase that
// called it (png_jmpbuf); each phase is a plain function whose frame holds nothing
// with a destructor. Warnings are not printed.
struct Session {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::span<const std::uint8_t> file;
  std::size_t at = 0;
  // libpng's text of the error that stopped it.
  char error[128] = "unreadable";
  ~Session() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

void OnError(png_structp png, png_const_charp message) {
  auto* s = static_cast<Session*>(png_get_error_ptr(png));
  static_cast<void>(
      std::snprintf(s->error, sizeof s->error, "%s", message != nullptr ? message : "unreadable"));
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep into, png_size_t bytes) {
  auto* s = static_cast<Session*>(png_get_io_ptr(png));
  if (bytes > s->file.size() - s->at) {
    png_error(png, "cut short");
  }
  std::memcpy(into, s->file.data() + s->at, bytes);
  s->at += bytes;
}

// The data of the first eXIf chunk after the image data, its CRC checked; empty
// without one. PNG allows it there, and libpng reads it only once every row has
// been read, too late to turn the rows as they come.
std::span<const std::uint8_t> ExifAfterImage(std::span<const std::uint8_t> file) {
  const auto number = [&](std::size_t at) {
    return std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 |
           std::uint32_t{file[at + 2]} << 8 | std::uint32_t{file[at + 3]};
  };
  bool afterImage = false;
  // After the signature, each chunk: length, type, data, CRC of type and data.
  for (std::size_t at = 8; file.size() >= at + 12;) {
    const std::uint32_t length = number(at);
    if (length > file.size() - at - 12) {
      break;
    }
    const auto* type = reinterpret_cast<const char*>(&file[at + 4]);
    if (std::memcmp(type, "IDAT", 4) == 0) {
      afterImage = true;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    } else if (afterImage && std::memcmp(type, "eXIf", 4) == 0) {
      const uLong crc = crc32(0, &file[at + 4], 4 + length);
      return crc == number(at + 8 + length) ? file.subspan(at + 8, length)
                                            : std::span<const std::uint8_t>();
    }
    at += std::size_t{12} + length;
  }
  return {};
}

struct Header {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  bool interlaced = false;
  bool alpha = false;
  std::vector<std::uint8_t> icc;
  Orientation orientation = Orientation::AsStored;
};

// Reads the chunks before the image data and sets the conversions to 8-bit RGB or
// RGBA.
bool ReadHeader(Session& s, Header& h) {
  if (setjmp(png_jmpbuf(s.png)) != 0) {
    return false;
  }
  png_set_read_fn(s.png, &s, ReadBytes);
  png_read_info(s.png, s.info);
  h.width = png_get_image_width(s.png, s.info);
  h.height = png_get_image_height(s.png, s.info);
  h.interlaced = png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE;
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileBytes = 0;
  if (png_get_iCCP(s.png, s.info, &name, &compression, &profile, &profileBytes) != 0) {
    h.icc.assign(profile, profile + profileBytes);
  }
  png_uint_32 exifBytes = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(s.png, s.info, &exifBytes, &exif) != 0 && exif != nullptr) {
    h.orientation = ReadTiffOrientation({exif, exifBytes});
  } else if (const std::span<const std::uint8_t> late = ExifAfterImage(s.file); !late.empty()) {
    h.orientation = ReadTiffOrientation(late);
  }

  const int type = png_get_color_type(s.png, s.info);
  png_set_expand(s.png);
  png_set_scale_16(s.png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(s.png);
  }
  if (h.interlaced) {
    png_set_interlace_handling(s.png);
  }
  png_read_update_info(s.png, s.info);
  h.alpha = png_get_channels(s.png, s.info) == 4;
  return png_get_channels(s.png, s.info) == (h.alpha ? 4 : 3) &&
         png_get_bit_depth(s.png, s.info) == 8;
}

// Reads the next row of a file that is not interlaced.
bool ReadRow(Session& s, std::uint8_t* row) {
  if (setjmp(png_jmpbuf(s.png)) != 0) {
    return false;
  }
  png_read_row(s.png, row, nullptr);
  return true;
}

// Reads every pass of an interlaced file into `rows`.
bool ReadImage(Session& s, png_bytepp rows) {
  if (setjmp(png_jmpbuf(s.png)) != 0) {
    return false;
  }
  png_read_image(s.png, rows);
  return true;
}

// Reads the chunks after the image data, where a damaged or missing end shows.
bool ReadEnd(Session& s) {
  if (setjmp(png_jmpbuf(s.png)) != 0) {
    return false;
  }
  png_read_end(s.png, nullptr);
  return true;
}

// Gives `out` the rows of an interlaced file: each pass fills in the rows of the
// ones before, so the whole picture is kept. `rgb` holds a row without its alpha.
void DeliverInterlaced(Session& s, const Header& h, PictureRows& out, const SrgbConversion& colour,
                       std::uint8_t* rgb) {
  const std::size_t rowBytes = std::size_t{h.alpha ? 4u : 3u} * h.width;
  std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow) std::uint8_t[rowBytes * h.height]);
  if (!pixels) {
    FailPicture(kKind, "not enough memory");
  }
  const auto height = static_cast<int>(h.height);
  std::vector<png_bytep> rows(h.height);
  for (int y = 0; y < height; ++y) {
    rows[y] = pixels.get() + rowBytes * y;
  }
  if (!ReadImage(s, rows.data())) {
    FailPicture(kKind, s.error);
  }
  for (int y = 0; y < height; ++y) {
    DeliverRow(out, y, rows[y], h.alpha, colour, rgb);
  }
}

// Gives `out` the rows of a file that is not interlaced, one by one as they are read.
void DeliverSequential(Session& s, const Header& h, PictureRows& out, const SrgbConversion& colour,
                       std::uint8_t* rgb, const DecodeLimits& limits) {
  const std::size_t rowBytes = std::size_t{h.alpha ? 4u : 3u} * h.width;
  auto row = std::make_unique_for_overwrite<std::uint8_t[]>(rowBytes);
  const auto height = static_cast<int>(h.height);
  for (int y = 0; y < height; ++y) {
    if (y % 64 == 0) {
      CheckCancel(kKind, limits);
    }
    if (!ReadRow(s, row.get())) {
      FailPicture(kKind, s.error);
    }
    DeliverRow(out, y, row.get(), h.alpha, colour, rgb);
  }
}

}  // namespace

void ReadPng(std::span<const std::uint8_t> file, PictureRows& out, const DecodeLimits& limits) {
  if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) {
    FailPicture(kKind, "no PNG signature");
  }
  Session s;
  s.file = file;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, OnError, OnWarning);
  if (s.png == nullptr || (s.info = png_create_info_struct(s.png)) == nullptr) {
    FailPicture(kKind, "not enough memory");
  }
  // The pixel cap is ours; libpng's own limit of a million pixels a side would
  // refuse a long panorama the cap allows.
  png_set_user_limits(s.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  Header h;
  if (!ReadHeader(s, h)) {
    FailPicture(kKind, s.error);
  }
  CheckPictureSize(kKind, h.width, h.height, limits);
  const SrgbConversion fileColour(h.icc);
  std::unique_ptr<std::uint8_t[]> rgb;
  if (h.alpha) {
    rgb = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{3} * h.width);
  }

  out.Begin(QSize(static_cast<int>(h.width), static_cast<int>(h.height)), h.orientation);
  const SrgbConversion& colour = RowConversion(out, fileColour);
  if (h.interlaced) {
    DeliverInterlaced(s, h, out, colour, rgb.get());
  } else {
    DeliverSequential(s, h, out, colour, rgb.get(), limits);
  }
  if (!ReadEnd(s)) {
    FailPicture(kKind, s.error);
  }
  out.End(128);
}

}  // namespace orvalo
