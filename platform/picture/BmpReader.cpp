#include "platform/picture/BmpReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "platform/fs/Exception.h"
#include "platform/fs/FileBytes.h"
#include "platform/picture/DrawnSample.h"
#include "platform/picture/PictureImage.h"

namespace orvalo {
namespace {

constexpr std::int64_t kFileHeaderBytes = 14;
constexpr std::int64_t kCoreHeaderBytes = 12;
constexpr std::int64_t kInfoHeaderBytes = 40;
// Headers from 52 bytes on hold the three colour masks at their offset 40.
constexpr std::int64_t kMasksInHeaderBytes = 52;

constexpr std::uint32_t kCompressionNone = 0;
constexpr std::uint32_t kCompressionRle8 = 1;
constexpr std::uint32_t kCompressionRle4 = 2;
constexpr std::uint32_t kCompressionBitFields = 3;

// A bitmap of the largest size read, at 32 bits per pixel and with the largest
// header (124 bytes), is not too large a file to read.
static_assert(kMaxPictureFileBytes >= kMaxPicturePixels * 4 + kFileHeaderBytes + 124);

[[noreturn]] void Fail(const char* why) {
  throw Exception(std::string("Bitmap image is not valid (") + why + ")");
}

// Little-endian reads; callers have checked that the bytes lie within the file.
std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};

// Entries the file does not give stay black.
using Palette = std::array<Rgb, 256>;

// One colour channel of a bit-field pixel.
struct Channel {
  int shift = 0;
  std::uint32_t max = 0;  // the mask shifted down: 2^bits - 1

  std::uint8_t Scale(std::uint32_t pixel) const {
    const std::uint64_t value = (pixel >> shift) & max;
    return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
  }
};

// A mask must be non-zero, one run of bits, and within the pixel.
Channel ChannelOf(std::uint32_t mask, int bitsPerPixel) {
  if (mask == 0) {
    Fail("empty colour mask");
  }
  if (bitsPerPixel < 32 && (mask >> bitsPerPixel) != 0) {
    Fail("colour mask outside the pixel");
  }
  const int shift = std::countr_zero(mask);
  const std::uint32_t max = mask >> shift;
  if ((max & (max + 1)) != 0) {
    Fail("colour mask not contiguous");
  }
  return {shift, max};
}

struct Header {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool topDown = false;
  int bitsPerPixel = 0;
  std::uint32_t compression = kCompressionNone;
  std::array<Channel, 3> channels;  // red, green, blue; for 16 and 32 bits
  Palette palette;
  std::int64_t pixelOffset = 0;
};

// The first bytes of a file that ReadHeader needs: the headers, the masks and the
// palette, up to the pixel data. `start` holds the first kStartBytes of the file.
constexpr std::int64_t kStartBytes = kFileHeaderBytes + 4;
std::int64_t HeadBytes(std::span<const std::uint8_t> start, std::int64_t fileBytes) {
  if (static_cast<std::int64_t>(start.size()) < kStartBytes) {
    return fileBytes;
  }
  const std::int64_t pixelOffset = U32(start.data() + 10);
  const std::int64_t headersEnd = kFileHeaderBytes + U32(start.data() + 14) + 12;
  return std::min(fileBytes, std::max(pixelOffset, headersEnd));
}

// Every read of the headers lies within `head`; this states it once more,
// defensively.
void NeedHead(std::span<const std::uint8_t> head, std::int64_t end) {
  if (end > static_cast<std::int64_t>(head.size())) {
    Fail("headers cut short");
  }
}

// What the size header says beyond the Header's own fields.
struct SizeFields {
  int planes = 0;
  std::int64_t paletteEntryBytes = 4;  // 3 in the old core header
  std::int64_t colorsUsed = 0;         // 0: as many as the bits per pixel allow
};

// Reads the size, the bits per pixel and the compression from `info`, the
// header of `headerBytes` bytes after the file header: the old core header or
// an info header (of 40 bytes or more).
SizeFields ReadSizeHeader(const std::uint8_t* info, std::int64_t headerBytes, Header& h) {
  SizeFields fields;
  if (headerBytes == kCoreHeaderBytes) {
    h.width = U16(info + 4);
    h.height = U16(info + 6);
    fields.planes = U16(info + 8);
    h.bitsPerPixel = U16(info + 10);
    fields.paletteEntryBytes = 3;
  } else {
    h.width = static_cast<std::int32_t>(U32(info + 4));
    const auto height = static_cast<std::int32_t>(U32(info + 8));
    if (height == INT32_MIN) {
      Fail("bad height");
    }
    h.topDown = height < 0;
    h.height = height < 0 ? -std::int64_t{height} : height;
    fields.planes = U16(info + 12);
    h.bitsPerPixel = U16(info + 14);
    h.compression = U32(info + 16);
    fields.colorsUsed = U32(info + 32);
  }
  if (h.width <= 0 || h.height <= 0) {
    Fail("bad size");
  }
  if (fields.planes != 1) {
    Fail("not one plane");
  }
  return fields;
}

// Fails unless the reader decodes pixels of `bits` bits stored with `compression`.
void CheckCompression(std::uint32_t compression, int bits) {
  switch (compression) {
    case kCompressionNone:
      if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        Fail("unsupported bits per pixel");
      }
      break;
    case kCompressionRle8:
      if (bits != 8) {
        Fail("RLE8 needs 8 bits per pixel");
      }
      break;
    case kCompressionRle4:
      if (bits != 4) {
        Fail("RLE4 needs 4 bits per pixel");
      }
      break;
    case kCompressionBitFields:
      if (bits != 16 && bits != 32) {
        Fail("bit fields need 16 or 32 bits per pixel");
      }
      break;
    default:
      Fail("unsupported compression");
  }
}

// The colour channels of 16- and 32-bit pixels: the usual masks (5-5-5 and
// 8-8-8), or with bit fields those the file gives, inside a header of 52 bytes
// or more, else right after the header. Gives where the headers end, past masks
// that follow the header.
std::int64_t ReadChannels(std::span<const std::uint8_t> head, std::int64_t fileBytes,
                          std::int64_t headerBytes, Header& h) {
  std::int64_t headersEnd = kFileHeaderBytes + headerBytes;
  const int bits = h.bitsPerPixel;
  if (bits != 16 && bits != 32) {
    return headersEnd;
  }
  std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (bits == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0x00FF00;
    masks[2] = 0x0000FF;
  }
  if (h.compression == kCompressionBitFields) {
    const std::uint8_t* m = head.data() + kFileHeaderBytes + kInfoHeaderBytes;
    if (headerBytes < kMasksInHeaderBytes) {
      if (headersEnd + 12 > fileBytes) {
        Fail("colour masks past the end of the file");
      }
      NeedHead(head, headersEnd + 12);
      m = head.data() + headersEnd;
      headersEnd += 12;
    }
    for (int i = 0; i < 3; ++i) {
      masks[i] = U32(m + 4 * i);
    }
  }
  for (int i = 0; i < 3; ++i) {
    h.channels[i] = ChannelOf(masks[i], bits);
  }
  return headersEnd;
}

// The palette of pixels of 8 bits or fewer: the entries declared (all that the
// bits allow when the file says 0 or more than that), as far as they fit between
// the headers' end and the pixel data.
void ReadPalette(std::span<const std::uint8_t> head, std::int64_t headersEnd,
                 const SizeFields& fields, Header& h) {
  const int bits = h.bitsPerPixel;
  NeedHead(head, h.pixelOffset);
  const std::int64_t colorsUsed = fields.colorsUsed;
  const std::int64_t declared =
      (colorsUsed == 0 || colorsUsed > (1 << bits)) ? (1 << bits) : colorsUsed;
  const std::int64_t fits = (h.pixelOffset - headersEnd) / fields.paletteEntryBytes;
  const std::int64_t count = std::min(declared, fits);
  for (std::int64_t i = 0; i < count; ++i) {
    const std::uint8_t* e = head.data() + headersEnd + i * fields.paletteEntryBytes;
    h.palette[i] = {e[2], e[1], e[0]};
  }
}

// Reads the headers from `head`, the first HeadBytes() bytes of a file of
// `fileBytes` bytes, and checks everything they state against the file's size.
Header ReadHeader(std::span<const std::uint8_t> head, std::int64_t fileBytes) {
  const std::uint8_t* const d = head.data();
  if (fileBytes < kStartBytes) {
    Fail("file too short");
  }
  NeedHead(head, kStartBytes);
  if (d[0] != 'B' || d[1] != 'M') {
    Fail("no BM signature");
  }

  Header h;
  h.pixelOffset = U32(d + 10);
  const std::int64_t headerBytes = U32(d + 14);
  if (headerBytes != kCoreHeaderBytes && headerBytes < kInfoHeaderBytes) {
    Fail("unknown header");
  }
  if (kFileHeaderBytes + headerBytes > fileBytes) {
    Fail("header past the end of the file");
  }
  NeedHead(head, kFileHeaderBytes + headerBytes);

  const SizeFields fields = ReadSizeHeader(d + kFileHeaderBytes, headerBytes, h);
  CheckCompression(h.compression, h.bitsPerPixel);
  const std::int64_t headersEnd = ReadChannels(head, fileBytes, headerBytes, h);
  if (h.pixelOffset < headersEnd || h.pixelOffset > fileBytes) {
    Fail("bad pixel data offset");
  }
  if (h.bitsPerPixel <= 8) {
    ReadPalette(head, headersEnd, fields, h);
  }
  return h;
}

// Writes one row of uncompressed pixels, `src` holding at least the row's used bytes.
void DecodeRow(const Header& h, const std::uint8_t* src, std::uint8_t* dst) {
  const std::int64_t width = h.width;
  switch (h.bitsPerPixel) {
    case 1:
    case 4:
    case 8: {
      const int bits = h.bitsPerPixel;
      const int perByte = 8 / bits;
      const unsigned mask = (1u << bits) - 1;
      for (std::int64_t x = 0; x < width; ++x) {
        const int shift = 8 - bits * (1 + static_cast<int>(x % perByte));
        const Rgb& c = h.palette[(src[x / perByte] >> shift) & mask];
        dst[0] = c.r;
        dst[1] = c.g;
        dst[2] = c.b;
        dst += 3;
      }
      break;
    }
    case 24:
      for (std::int64_t x = 0; x < width; ++x) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        src += 3;
        dst += 3;
      }
      break;
    case 16:
    case 32: {
      const bool wide = h.bitsPerPixel == 32;
      if (wide && h.compression == kCompressionNone) {
        for (std::int64_t x = 0; x < width; ++x) {
          dst[0] = src[2];
          dst[1] = src[1];
          dst[2] = src[0];
          src += 4;
          dst += 3;
        }
        break;
      }
      for (std::int64_t x = 0; x < width; ++x) {
        const std::uint32_t pixel = wide ? U32(src) : U16(src);
        dst[0] = h.channels[0].Scale(pixel);
        dst[1] = h.channels[1].Scale(pixel);
        dst[2] = h.channels[2].Scale(pixel);
        src += wide ? 4 : 2;
        dst += 3;
      }
      break;
    }
  }
}

// Bytes per stored row of uncompressed pixels, padding included.
std::int64_t RowStride(const Header& h) {
  return (h.width * h.bitsPerPixel + 31) / 32 * 4;
}

// Bytes of uncompressed pixel data: the last row may lack its padding.
std::int64_t UncompressedBytes(const Header& h) {
  return RowStride(h) * (h.height - 1) + (h.width * h.bitsPerPixel + 7) / 8;
}

void DecodeUncompressed(const Header& h, std::span<const std::uint8_t> data, QImage& image) {
  const std::int64_t stride = RowStride(h);
  std::uint8_t* const bits = image.bits();
  const qsizetype bytesPerLine = image.bytesPerLine();
  for (std::int64_t row = 0; row < h.height; ++row) {
    const std::int64_t y = h.topDown ? row : h.height - 1 - row;
    DecodeRow(h, data.data() + row * stride, bits + y * bytesPerLine);
  }
}

// Pixels that no run reaches (passed over by a delta, or after the end of the
// runs) show the palette's first entry.
void FillWithFirstEntry(const Header& h, QImage& image) {
  const Rgb background = h.palette[0];
  std::uint8_t* const bits = image.bits();
  const qsizetype bytesPerLine = image.bytesPerLine();
  for (std::int64_t y = 0; y < h.height; ++y) {
    std::uint8_t* p = bits + y * bytesPerLine;
    for (std::int64_t x = 0; x < h.width; ++x, p += 3) {
      p[0] = background.r;
      p[1] = background.g;
      p[2] = background.b;
    }
  }
}

// Where the runs of a run-length bitmap write next, and the writing there.
class RunCursor {
 public:
  RunCursor(const Header& h, QImage& image)
      : h_(h), bits_(image.bits()), bytesPerLine_(image.bytesPerLine()) {}

  // Writes `count` pixels, the i-th taking the palette entry index(i).
  template <typename Index>
  void Put(std::int64_t count, Index index) {
    if (row_ >= h_.height || x_ + count > h_.width) {
      Fail("run outside the bitmap");
    }
    const std::int64_t y = h_.topDown ? row_ : h_.height - 1 - row_;
    std::uint8_t* p = bits_ + y * bytesPerLine_ + x_ * 3;
    for (std::int64_t i = 0; i < count; ++i, p += 3) {
      const Rgb& c = h_.palette[index(i)];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
    x_ += count;
  }

  // To the start of the next line; past the last one it stays there.
  void EndLine() {
    x_ = 0;
    row_ = std::min(row_ + 1, h_.height);
  }

  // On by `dx` pixels and `dy` lines.
  void Move(std::int64_t dx, std::int64_t dy) {
    x_ += dx;
    row_ += dy;
    if (x_ > h_.width || row_ > h_.height) {
      Fail("delta outside the bitmap");
    }
  }

 private:
  const Header& h_;
  std::uint8_t* const bits_;
  const qsizetype bytesPerLine_;
  std::int64_t x_ = 0;
  std::int64_t row_ = 0;
};

// Run-length data: pairs of (count, index) runs and escapes (0, 0) end of line,
// (0, 1) end of bitmap, (0, 2, dx, dy) delta and (0, n, n indexes, padding to an
// even length) for n >= 3. Data that ends without an end-of-bitmap code ends the
// bitmap there; a code cut short or pixels outside the bitmap fail.
void DecodeRunLength(const Header& h, std::span<const std::uint8_t> data, QImage& image) {
  const bool rle4 = h.compression == kCompressionRle4;
  FillWithFirstEntry(h, image);
  RunCursor cursor(h, image);
  const std::uint8_t* const d = data.data();
  const auto size = static_cast<std::int64_t>(data.size());
  std::int64_t pos = 0;
  while (pos + 2 <= size) {
    const std::uint8_t count = d[pos];
    const std::uint8_t value = d[pos + 1];
    pos += 2;
    if (count > 0) {
      if (rle4) {
        cursor.Put(count,
                   [value](std::int64_t i) { return i % 2 == 0 ? value >> 4 : value & 0x0F; });
      } else {
        cursor.Put(count, [value](std::int64_t) { return value; });
      }
    } else if (value == 0) {
      cursor.EndLine();
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      if (pos + 2 > size) {
        Fail("delta cut short");
      }
      cursor.Move(d[pos], d[pos + 1]);
      pos += 2;
    } else {
      const std::int64_t bytes = rle4 ? (value + 1) / 2 : value;
      if (pos + bytes > size) {
        Fail("absolute run cut short");
      }
      const std::uint8_t* src = d + pos;
      if (rle4) {
        cursor.Put(value, [src](std::int64_t i) {
          return i % 2 == 0 ? src[i / 2] >> 4 : src[i / 2] & 0x0F;
        });
      } else {
        cursor.Put(value, [src](std::int64_t i) { return src[i]; });
      }
      pos += std::min(bytes + (bytes & 1), size - pos);
    }
  }
}

// Checks the size of the picture and of its pixel data against the limits and the
// file, before anything is allocated for it.
void CheckSizes(const Header& h, std::int64_t dataBytes, const DecodeLimits& limits) {
  if (h.width * h.height > limits.maxPixels) {
    Fail("too many pixels");
  }
  if (h.compression == kCompressionRle8 || h.compression == kCompressionRle4) {
    if (h.width * h.height > 255 * (dataBytes / 2)) {
      Fail("too little run-length data");
    }
  } else if (UncompressedBytes(h) > dataBytes) {
    Fail("pixel data past the end of the file");
  }
}

QImage NewImage(const Header& h) {
  QImage image = NewPictureImage(static_cast<int>(h.width), static_cast<int>(h.height));
  if (image.isNull()) {
    Fail("not enough memory");
  }
  return image;
}

void DecodePixels(const Header& h, std::span<const std::uint8_t> data, QImage& image) {
  if (h.compression == kCompressionRle8 || h.compression == kCompressionRle4) {
    DecodeRunLength(h, data, image);
  } else {
    DecodeUncompressed(h, data, image);
  }
}

// Uncompressed 24-bit rows are read straight into the image's rows, each then turned
// from blue-green-red into red-green-blue while it is still in the cache.
bool ReadsInPlace(const Header& h) {
  return h.compression == kCompressionNone && h.bitsPerPixel == 24;
}

void SwapRedBlue(std::uint8_t* row, std::int64_t width) {
  for (std::int64_t x = 0; x < width; ++x, row += 3) {
    std::swap(row[0], row[2]);
  }
}

}  // namespace

QImage DecodeBmp(std::span<const std::uint8_t> file, const DecodeLimits& limits) {
  const auto fileBytes = static_cast<std::int64_t>(file.size());
  const Header h = ReadHeader(file, fileBytes);
  const std::span<const std::uint8_t> data = file.subspan(static_cast<std::size_t>(h.pixelOffset));
  CheckSizes(h, static_cast<std::int64_t>(data.size()), limits);
  QImage image = NewImage(h);
  DecodePixels(h, data, image);
  return image;
}

namespace {

// The headers of an open bitmap file, read and checked against the file's size
// and the limits.
Header ReadFileHeader(PictureFile& file, const DecodeLimits& limits) {
  const std::int64_t fileBytes = file.Size();
  std::uint8_t start[kStartBytes] = {};
  const std::int64_t started = file.ReadAt(0, start, kStartBytes);
  const std::int64_t headBytes = HeadBytes({start, static_cast<std::size_t>(started)}, fileBytes);
  FileBytes head(static_cast<std::size_t>(headBytes));
  head.SetSize(static_cast<std::size_t>(file.ReadAt(0, head.Data(), headBytes)));
  const Header h = ReadHeader(head.Bytes(), fileBytes);
  CheckSizes(h, fileBytes - h.pixelOffset, limits);
  return h;
}

// The whole picture of an open bitmap file whose headers are `h`.
QImage ReadPixels(PictureFile& file, const Header& h, const DecodeLimits& limits) {
  // A file that shrinks while it is read fails as one cut short would.
  QImage image = NewImage(h);
  if (ReadsInPlace(h)) {
    std::uint8_t* const bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    const std::int64_t stride = RowStride(h);
    const std::int64_t rowBytes = 3 * h.width;
    for (std::int64_t row = 0; row < h.height; ++row) {
      std::uint8_t* const into = bits + (h.topDown ? row : h.height - 1 - row) * bytesPerLine;
      if (file.ReadAt(h.pixelOffset + row * stride, into, rowBytes) != rowBytes) {
        Fail("file cut short");
      }
      SwapRedBlue(into, h.width);
    }
    return image;
  }
  const std::int64_t dataBytes = file.Size() - h.pixelOffset;
  FileBytes data(static_cast<std::size_t>(dataBytes));
  data.SetSize(static_cast<std::size_t>(file.ReadAt(h.pixelOffset, data.Data(), dataBytes)));
  CheckSizes(h, static_cast<std::int64_t>(data.Bytes().size()), limits);
  DecodePixels(h, data.Bytes(), image);
  return image;
}

}  // namespace

QImage ReadBmp(PictureFile& file, const DecodeLimits& limits) {
  return ReadPixels(file, ReadFileHeader(file, limits), limits);
}

void ReadBmpRows(PictureFile& file, PictureRows& rows, const DecodeLimits& limits) {
  const Header h = ReadFileHeader(file, limits);
  if (!ReadsInPlace(h)) {
    FeedRows(ReadPixels(file, h, limits), rows);
    return;
  }
  // Uncompressed 24-bit rows are read one by one, only those wanted and of each only
  // the columns wanted.
  rows.Begin(QSize(static_cast<int>(h.width), static_cast<int>(h.height)), Orientation::AsStored);
  const ColumnSpan columns = rows.Columns();
  if (columns.count > 0) {
    const std::int64_t stride = RowStride(h);
    const std::int64_t rowBytes = std::int64_t{3} * columns.count;
    const auto row =
        std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(rowBytes));
    for (std::int64_t y = 0; y < h.height; ++y) {
      if (!rows.Wants(static_cast<int>(y))) {
        continue;
      }
      const std::int64_t fileRow = h.topDown ? y : h.height - 1 - y;
      const std::int64_t at = h.pixelOffset + fileRow * stride + std::int64_t{3} * columns.first;
      if (file.ReadAt(at, row.get(), rowBytes) != rowBytes) {
        Fail("file cut short");
      }
      SwapRedBlue(row.get(), columns.count);
      rows.Row(static_cast<int>(y), row.get());
    }
  }
  rows.End(128);
}

}  // namespace orvalo
