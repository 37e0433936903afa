#include "platform/picture/Exif.h"

#include <cstring>
#include <vector>

namespace orvalo {
namespace {

constexpr std::uint8_t kExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::size_t kTiffHeaderBytes = 8;
constexpr std::size_t kEntryBytes = 12;
constexpr std::uint16_t kTiffMagic = 42;
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;
constexpr std::uint16_t kThumbnailOffsetTag = 0x0201;
constexpr std::uint16_t kThumbnailLengthTag = 0x0202;

// Reads of the TIFF structure in its own byte order. Every read checks that it lies
// within the block, so offsets and counts taken from the block are never trusted.
class TiffData {
 public:
  TiffData(std::span<const std::uint8_t> bytes, bool bigEndian)
      : bytes_(bytes), bigEndian_(bigEndian) {}

  bool Has(std::size_t offset, std::size_t size) const {
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
  }
  // Callers check Has first.
  std::uint16_t U16(std::size_t at) const {
    const std::uint8_t* p = bytes_.data() + at;
    return static_cast<std::uint16_t>(bigEndian_ ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
  }
  std::uint32_t U32(std::size_t at) const {
    const std::uint32_t high = U16(at);
    const std::uint32_t low = U16(at + 2);
    return bigEndian_ ? high << 16 | low : low << 16 | high;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool bigEndian_;
};

// The TIFF data of an Exif block and the offset of its first directory, when the
// block has a TIFF header in either byte order.
struct Tiff {
  std::span<const std::uint8_t> bytes;
  bool bigEndian = false;
  std::size_t firstDirectory = 0;
};

bool OpenTiff(std::span<const std::uint8_t> app1, Tiff& out);

// Calls `visit(entryOffset)` for each entry of the directory at `directory` that lies
// whole within the data, until it returns true; false when the directory's count
// does not lie within the data. A count that claims more entries than the data holds
// ends at the data's end.
template <typename Visit>
bool ForEachEntry(const TiffData& data, std::size_t directory, Visit visit) {
  if (!data.Has(directory, 2)) {
    return false;
  }
  const std::size_t entries = data.U16(directory);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t entry = directory + 2 + i * kEntryBytes;
    if (!data.Has(entry, kEntryBytes) || visit(entry)) {
      break;
    }
  }
  return true;
}

}  // namespace

bool IsExifBlock(std::span<const std::uint8_t> app1) {
  return app1.size() >= sizeof kExifSignature &&
         std::memcmp(app1.data(), kExifSignature, sizeof kExifSignature) == 0;
}

namespace {

bool OpenTiff(std::span<const std::uint8_t> app1, Tiff& out) {
  if (!IsExifBlock(app1)) {
    return false;
  }
  const std::span<const std::uint8_t> tiff = app1.subspan(sizeof kExifSignature);
  if (tiff.size() < kTiffHeaderBytes) {
    return false;
  }
  bool bigEndian = false;
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    bigEndian = true;
  } else if (tiff[0] != 'I' || tiff[1] != 'I') {
    return false;
  }
  const TiffData data(tiff, bigEndian);
  if (data.U16(2) != kTiffMagic) {
    return false;
  }
  out = {tiff, bigEndian, data.U32(4)};
  return true;
}

// The value of a one-long (or one-short) entry.
bool ReadCount(const TiffData& data, std::size_t entry, std::uint32_t& value) {
  if (data.U32(entry + 4) != 1) {
    return false;
  }
  const std::uint16_t type = data.U16(entry + 2);
  if (type == kTypeLong) {
    value = data.U32(entry + 8);
    return true;
  }
  if (type == kTypeShort) {
    value = data.U16(entry + 8);
    return true;
  }
  return false;
}

}  // namespace

Orientation ReadExifOrientation(std::span<const std::uint8_t> app1) {
  Tiff tiff;
  if (!OpenTiff(app1, tiff)) {
    return Orientation::AsStored;
  }
  const TiffData data(tiff.bytes, tiff.bigEndian);
  Orientation result = Orientation::AsStored;
  ForEachEntry(data, tiff.firstDirectory, [&](std::size_t entry) {
    if (data.U16(entry) != kOrientationTag) {
      return false;
    }
    // One short as the standard has it, or one long as some writers store it; either
    // is held in the entry's value field.
    std::uint32_t value = 0;
    if (ReadCount(data, entry, value) && value >= 1 && value <= 8) {
      result = static_cast<Orientation>(value);
    }
    return true;
  });
  return result;
}

Orientation ReadTiffOrientation(std::span<const std::uint8_t> exif) {
  if (IsExifBlock(exif)) {
    return ReadExifOrientation(exif);
  }
  std::vector<std::uint8_t> block(kExifSignature, kExifSignature + sizeof kExifSignature);
  block.insert(block.end(), exif.begin(), exif.end());
  return ReadExifOrientation(block);
}

std::span<const std::uint8_t> FindExifThumbnail(std::span<const std::uint8_t> app1) {
  Tiff tiff;
  if (!OpenTiff(app1, tiff)) {
    return {};
  }
  const TiffData data(tiff.bytes, tiff.bigEndian);
  // The first directory's next-directory offset follows its last entry. Only this
  // one link is followed, so no chain of directories can make the reader loop.
  const std::size_t first = tiff.firstDirectory;
  if (!data.Has(first, 2)) {
    return {};
  }
  const std::size_t link = first + 2 + std::size_t{data.U16(first)} * kEntryBytes;
  if (!data.Has(link, 4)) {
    return {};
  }
  const std::size_t second = data.U32(link);
  if (second == 0) {
    return {};
  }
  bool haveOffset = false;
  bool haveLength = false;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  const bool read = ForEachEntry(data, second, [&](std::size_t entry) {
    const std::uint16_t tag = data.U16(entry);
    if (tag == kThumbnailOffsetTag && !haveOffset) {
      haveOffset = ReadCount(data, entry, offset);
    } else if (tag == kThumbnailLengthTag && !haveLength) {
      haveLength = ReadCount(data, entry, length);
    }
    return haveOffset && haveLength;
  });
  if (!read || !haveOffset || !haveLength || length == 0 || !data.Has(offset, length)) {
    return {};
  }
  return tiff.bytes.subspan(offset, length);
}

}  // namespace orvalo
