#include "platform/picture/HeifGrid.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace orvalo {

namespace {

// Reads big-endian numbers from a span; past its end every read fails and the
// reader stays failed.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool Ok() const { return ok_; }
  std::size_t Left() const { return ok_ ? bytes_.size() - at_ : 0; }

  // An unsigned number of `size` bytes (0 gives 0).
  std::uint64_t Number(unsigned size) {
    if (size > 8 || Left() < size) {
      ok_ = false;
      return 0;
    }
    std::uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i) {
      value = (value << 8) | bytes_[at_ + i];
    }
    at_ += size;
    return value;
  }
  std::span<const std::uint8_t> Take(std::size_t size) {
    if (Left() < size) {
      ok_ = false;
      return {};
    }
    const std::span<const std::uint8_t> taken = bytes_.subspan(at_, size);
    at_ += size;
    return taken;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

struct Box {
  std::uint32_t type = 0;
  // What follows the box's header.
  std::span<const std::uint8_t> payload;
};

constexpr std::uint32_t FourCc(const char (&name)[5]) {
  return (std::uint32_t{static_cast<std::uint8_t>(name[0])} << 24) |
         (std::uint32_t{static_cast<std::uint8_t>(name[1])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(name[2])} << 8) |
         std::uint32_t{static_cast<std::uint8_t>(name[3])};
}

// The boxes that `bytes` holds one after the other, as far as they are whole.
std::vector<Box> BoxesIn(std::span<const std::uint8_t> bytes) {
  std::vector<Box> boxes;
  Reader reader(bytes);
  while (reader.Left() >= 8) {
    const std::size_t left = reader.Left();
    std::uint64_t size = reader.Number(4);
    const auto type = static_cast<std::uint32_t>(reader.Number(4));
    std::uint64_t header = 8;
    if (size == 1) {
      size = reader.Number(8);
      header = 16;
    } else if (size == 0) {
      size = left;
    }
    if (!reader.Ok() || size < header || size > left) {
      break;
    }
    boxes.push_back({type, reader.Take(static_cast<std::size_t>(size - header))});
  }
  return boxes;
}

std::optional<Box> FirstBox(std::span<const std::uint8_t> bytes, std::uint32_t type) {
  for (const Box& box : BoxesIn(bytes)) {
    if (box.type == type) {
      return box;
    }
  }
  return std::nullopt;
}

// The ids of the items of type "grid" listed in an iinf box's payload.
std::unordered_set<std::uint32_t> GridItems(std::span<const std::uint8_t> iinf) {
  std::unordered_set<std::uint32_t> grids;
  Reader reader(iinf);
  const auto version = reader.Number(1);
  reader.Number(3);
  reader.Number(version == 0 ? 2 : 4);  // the entry count, which the boxes tell
  if (!reader.Ok()) {
    return grids;
  }
  for (const Box& infe : BoxesIn(reader.Take(reader.Left()))) {
    if (infe.type != FourCc("infe")) {
      continue;
    }
    Reader entry(infe.payload);
    const auto entryVersion = entry.Number(1);
    entry.Number(3);
    if (entryVersion < 2) {
      continue;  // no item type before version 2
    }
    const auto id = static_cast<std::uint32_t>(entry.Number(entryVersion == 2 ? 2 : 4));
    entry.Number(2);  // protection index
    const auto type = static_cast<std::uint32_t>(entry.Number(4));
    if (entry.Ok() && type == FourCc("grid")) {
      grids.insert(id);
    }
  }
  return grids;
}

// Where an item's data begins: in the file or in the idat box.
struct ItemData {
  bool inIdat = false;
  std::uint64_t offset = 0;
};

// The first extent of each item an iloc box's payload places in the file or in
// idat; items built from other items are left out.
std::unordered_map<std::uint32_t, ItemData> ItemLocations(std::span<const std::uint8_t> iloc) {
  std::unordered_map<std::uint32_t, ItemData> locations;
  Reader reader(iloc);
  const auto version = reader.Number(1);
  reader.Number(3);
  const auto sizes = reader.Number(2);
  const auto offsetSize = static_cast<unsigned>(sizes >> 12);
  const auto lengthSize = static_cast<unsigned>((sizes >> 8) & 15);
  const auto baseOffsetSize = static_cast<unsigned>((sizes >> 4) & 15);
  const auto indexSize = version == 1 || version == 2 ? static_cast<unsigned>(sizes & 15) : 0;
  const auto count = reader.Number(version < 2 ? 2 : 4);
  for (std::uint64_t i = 0; i < count && reader.Ok(); ++i) {
    const auto id = static_cast<std::uint32_t>(reader.Number(version < 2 ? 2 : 4));
    const auto method = version == 1 || version == 2 ? reader.Number(2) & 15 : 0;
    reader.Number(2);  // data reference index
    const std::uint64_t base = reader.Number(baseOffsetSize);
    const auto extents = reader.Number(2);
    for (std::uint64_t e = 0; e < extents && reader.Ok(); ++e) {
      reader.Number(indexSize);
      const std::uint64_t offset = reader.Number(offsetSize);
      reader.Number(lengthSize);
      if (e == 0 && reader.Ok() && method <= 1) {
        locations[id] = {method == 1, base + offset};
      }
    }
  }
  return locations;
}

// The output size in a grid item's data: version, flags, rows and columns less
// one, then width and height in 16 bits, or 32 with flag 1.
std::optional<HeifGridSize> GridSize(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  if (offset > bytes.size()) {
    return std::nullopt;
  }
  Reader reader(bytes.subspan(static_cast<std::size_t>(offset)));
  reader.Number(1);
  const auto flags = reader.Number(1);
  reader.Number(2);
  const unsigned fieldSize = (flags & 1) != 0 ? 4 : 2;
  HeifGridSize size;
  size.width = static_cast<std::int64_t>(reader.Number(fieldSize));
  size.height = static_cast<std::int64_t>(reader.Number(fieldSize));
  if (!reader.Ok()) {
    return std::nullopt;
  }
  return size;
}

}  // namespace

std::vector<HeifGridSize> HeifGridSizes(std::span<const std::uint8_t> file) {
  std::vector<HeifGridSize> sizes;
  const std::optional<Box> meta = FirstBox(file, FourCc("meta"));
  if (!meta || meta->payload.size() < 4) {
    return sizes;
  }
  const std::span<const std::uint8_t> children = meta->payload.subspan(4);
  const std::optional<Box> iinf = FirstBox(children, FourCc("iinf"));
  const std::optional<Box> iloc = FirstBox(children, FourCc("iloc"));
  if (!iinf || !iloc) {
    return sizes;
  }
  const std::optional<Box> idat = FirstBox(children, FourCc("idat"));
  const std::unordered_set<std::uint32_t> grids = GridItems(iinf->payload);
  for (const auto& [id, data] : ItemLocations(iloc->payload)) {
    if (grids.count(id) == 0 || (data.inIdat && !idat)) {
      continue;
    }
    if (const std::optional<HeifGridSize> size =
            GridSize(data.inIdat ? idat->payload : file, data.offset)) {
      sizes.push_back(*size);
    }
  }
  return sizes;
}

}  // namespace orvalo
