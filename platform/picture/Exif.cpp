#include "platform/picture/Exif.h"

#include <cstring>

namespace orvalo {
namespace {

constexpr std::uint8_t kExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::size_t kTiffHeaderBytes = 8;
constexpr std::size_t kEntryBytes = 12;
constexpr std::uint16_t kTiffMagic = 42;
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;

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

}  // namespace

bool IsExifBlock(std::span<const std::uint8_t> app1) {
  return app1.size() >= sizeof kExifSignature &&
         std::memcmp(app1.data(), kExifSignature, sizeof kExifSignature) == 0;
}

Orientation ReadExifOrientation(std::span<const std::uint8_t> app1) {
  if (!IsExifBlock(app1)) {
    return Orientation::AsStored;
  }
  const std::span<const std::uint8_t> tiff = app1.subspan(sizeof kExifSignature);
  if (tiff.size() < kTiffHeaderBytes) {
    return Orientation::AsStored;
  }
  bool bigEndian = false;
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    bigEndian = true;
  } else if (tiff[0] != 'I' || tiff[1] != 'I') {
    return Orientation::AsStored;
  }
  const TiffData data(tiff, bigEndian);
  if (data.U16(2) != kTiffMagic) {
    return Orientation::AsStored;
  }
  const std::size_t directory = data.U32(4);
  if (!data.Has(directory, 2)) {
    return Orientation::AsStored;
  }
  // Only the entries that lie whole within the block are looked at; a count that
  // claims more ends at the block's end.
  const std::size_t entries = data.U16(directory);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t entry = directory + 2 + i * kEntryBytes;
    if (!data.Has(entry, kEntryBytes)) {
      break;
    }
    if (data.U16(entry) != kOrientationTag) {
      continue;
    }
    // One short, held in the first two bytes of the entry's value field.
    if (data.U16(entry + 2) != kTypeShort || data.U32(entry + 4) != 1) {
      return Orientation::AsStored;
    }
    const std::uint16_t value = data.U16(entry + 8);
    if (value < 1 || value > 8) {
      return Orientation::AsStored;
    }
    return static_cast<Orientation>(value);
  }
  return Orientation::AsStored;
}

}  // namespace orvalo
