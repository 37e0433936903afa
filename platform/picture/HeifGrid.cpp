#include "platform/picture/HeifGrid.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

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
  // The whole box, its header too.
  std::span<const std::uint8_t> whole;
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
    const std::span<const std::uint8_t> payload =
        reader.Take(static_cast<std::size_t>(size - header));
    boxes.push_back(
        {type, payload, bytes.subspan(bytes.size() - left, static_cast<std::size_t>(size))});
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

// Every item's type, from an iinf box's payload.
std::unordered_map<std::uint32_t, std::uint32_t> ItemTypes(std::span<const std::uint8_t> iinf) {
  std::unordered_map<std::uint32_t, std::uint32_t> types;
  Reader reader(iinf);
  const auto version = reader.Number(1);
  reader.Number(3);
  reader.Number(version == 0 ? 2 : 4);
  if (!reader.Ok()) {
    return types;
  }
  for (const Box& infe : BoxesIn(reader.Take(reader.Left()))) {
    if (infe.type != FourCc("infe")) {
      continue;
    }
    Reader entry(infe.payload);
    const auto entryVersion = entry.Number(1);
    entry.Number(3);
    if (entryVersion < 2) {
      continue;
    }
    const auto id = static_cast<std::uint32_t>(entry.Number(entryVersion == 2 ? 2 : 4));
    entry.Number(2);
    const auto type = static_cast<std::uint32_t>(entry.Number(4));
    if (entry.Ok()) {
      types[id] = type;
    }
  }
  return types;
}

// Where an item's data lies: its extents, in the file (method 0) or in idat
// (method 1), one after the other. Of an item the table is cut within, the parts
// read before the cut, and `complete` false.
struct Extents {
  unsigned method = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> parts;  // offset, length
  bool complete = false;
};

std::unordered_map<std::uint32_t, Extents> ItemExtents(std::span<const std::uint8_t> iloc) {
  std::unordered_map<std::uint32_t, Extents> items;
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
    Extents extents;
    extents.method =
        version == 1 || version == 2 ? static_cast<unsigned>(reader.Number(2) & 15) : 0;
    reader.Number(2);
    const std::uint64_t base = reader.Number(baseOffsetSize);
    const auto parts = reader.Number(2);
    for (std::uint64_t e = 0; e < parts && reader.Ok(); ++e) {
      reader.Number(indexSize);
      const std::uint64_t offset = reader.Number(offsetSize);
      const std::uint64_t length = reader.Number(lengthSize);
      if (reader.Ok()) {
        extents.parts.emplace_back(base + offset, length);
      }
    }
    extents.complete = reader.Ok();
    if (extents.complete || !extents.parts.empty()) {
      items[id] = std::move(extents);
    }
  }
  return items;
}

// The bytes of an item's data, or nothing when the table is cut within it, or a
// part lies outside its source or has no length (to the end of the file, which
// tiles never use).
std::optional<std::vector<std::uint8_t>> ItemData(const Extents& extents,
                                                  std::span<const std::uint8_t> file,
                                                  std::span<const std::uint8_t> idat) {
  const std::span<const std::uint8_t> source = extents.method == 0 ? file : idat;
  if (extents.method > 1 || !extents.complete) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> data;
  for (const auto& [offset, length] : extents.parts) {
    if (length == 0 || offset > source.size() || source.size() - offset < length) {
      return std::nullopt;
    }
    const auto from = source.begin() + static_cast<std::ptrdiff_t>(offset);
    data.insert(data.end(), from, from + static_cast<std::ptrdiff_t>(length));
  }
  return data;
}

// The references of type `type` from an iref box's payload: from each item, the
// items it refers to in order.
std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> References(
    std::span<const std::uint8_t> iref, std::uint32_t type) {
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> references;
  Reader reader(iref);
  const auto version = reader.Number(1);
  reader.Number(3);
  const unsigned idSize = version == 0 ? 2 : 4;
  for (const Box& box : BoxesIn(reader.Take(reader.Left()))) {
    Reader entry(box.payload);
    const auto from = static_cast<std::uint32_t>(entry.Number(idSize));
    const auto count = entry.Number(2);
    std::vector<std::uint32_t> to;
    for (std::uint64_t i = 0; i < count && entry.Ok(); ++i) {
      to.push_back(static_cast<std::uint32_t>(entry.Number(idSize)));
    }
    if (entry.Ok() && box.type == type) {
      references[from] = std::move(to);
    }
  }
  return references;
}

// Every item's properties, as whole boxes of the ipco box, from an iprp box's
// payload.
std::unordered_map<std::uint32_t, std::vector<Box>> ItemProperties(
    std::span<const std::uint8_t> iprp) {
  std::unordered_map<std::uint32_t, std::vector<Box>> properties;
  const std::optional<Box> ipco = FirstBox(iprp, FourCc("ipco"));
  if (!ipco) {
    return properties;
  }
  const std::vector<Box> boxes = BoxesIn(ipco->payload);
  for (const Box& ipma : BoxesIn(iprp)) {
    if (ipma.type != FourCc("ipma")) {
      continue;
    }
    Reader reader(ipma.payload);
    const auto version = reader.Number(1);
    const auto flags = reader.Number(3);
    const auto count = reader.Number(4);
    for (std::uint64_t i = 0; i < count && reader.Ok(); ++i) {
      const auto id = static_cast<std::uint32_t>(reader.Number(version < 1 ? 2 : 4));
      const auto associations = reader.Number(1);
      for (std::uint64_t a = 0; a < associations && reader.Ok(); ++a) {
        const auto index = (flags & 1) != 0 ? reader.Number(2) & 0x7FFF : reader.Number(1) & 0x7F;
        if (reader.Ok() && index > 0 && index <= boxes.size()) {
          properties[id].push_back(boxes[static_cast<std::size_t>(index - 1)]);
        }
      }
    }
  }
  return properties;
}

void Put(std::vector<std::uint8_t>& out, std::uint64_t value, int size) {
  for (int i = size - 1; i >= 0; --i) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

void PutBox(std::vector<std::uint8_t>& out, const char (&type)[5],
            const std::vector<std::uint8_t>& payload, int version = -1) {
  const std::size_t header = version < 0 ? 8 : 12;
  Put(out, header + payload.size(), 4);
  out.insert(out.end(), type, type + 4);
  if (version >= 0) {
    Put(out, static_cast<std::uint64_t>(version) << 24, 4);
  }
  out.insert(out.end(), payload.begin(), payload.end());
}

// A file whose one item, the primary one, is the tile: of `type`, with
// `properties` and `data`.
std::vector<std::uint8_t> TileFile(std::span<const std::uint8_t> ftyp, std::uint32_t type,
                                   const std::vector<Box>& properties,
                                   const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> hdlr;
  Put(hdlr, 0, 4);
  hdlr.insert(hdlr.end(), {'p', 'i', 'c', 't'});
  hdlr.insert(hdlr.end(), 13, 0);
  std::vector<std::uint8_t> pitm;
  Put(pitm, 1, 2);
  std::vector<std::uint8_t> infe;
  Put(infe, 1, 2);
  Put(infe, 0, 2);
  Put(infe, type, 4);
  infe.push_back(0);
  std::vector<std::uint8_t> iinf;
  Put(iinf, 1, 2);
  PutBox(iinf, "infe", infe, 2);
  std::vector<std::uint8_t> ipco;
  std::vector<std::uint8_t> ipma;
  Put(ipma, 1, 4);
  Put(ipma, 1, 2);
  Put(ipma, properties.size(), 1);
  for (std::size_t i = 0; i < properties.size(); ++i) {
    ipco.insert(ipco.end(), properties[i].whole.begin(), properties[i].whole.end());
    Put(ipma, 0x80 | (i + 1), 1);
  }
  std::vector<std::uint8_t> iprp;
  PutBox(iprp, "ipco", ipco);
  PutBox(iprp, "ipma", ipma, 0);
  // The data's offset is known once the boxes before it are: the iloc box has the
  // same size whatever it holds.
  const auto build = [&](std::uint64_t dataAt) {
    std::vector<std::uint8_t> iloc = {0x44, 0x00};
    Put(iloc, 1, 2);
    Put(iloc, 1, 2);
    Put(iloc, 0, 2);
    Put(iloc, 1, 2);
    Put(iloc, dataAt, 4);
    Put(iloc, data.size(), 4);
    std::vector<std::uint8_t> meta;
    PutBox(meta, "hdlr", hdlr, 0);
    PutBox(meta, "pitm", pitm, 0);
    PutBox(meta, "iloc", iloc, 0);
    PutBox(meta, "iinf", iinf, 0);
    PutBox(meta, "iprp", iprp);
    std::vector<std::uint8_t> out(ftyp.begin(), ftyp.end());
    PutBox(out, "meta", meta, 0);
    PutBox(out, "mdat", data);
    return out;
  };
  const std::vector<std::uint8_t> sized = build(0);
  return build(sized.size() - data.size());
}

// The boxes that describe a file's items, from its top level and its meta box.
struct ItemBoxes {
  Box ftyp;
  Box pitm;
  Box iinf;
  Box iloc;
  Box iref;
  Box iprp;
  // The payload of the idat box; empty without one.
  std::span<const std::uint8_t> idat;
};

// The boxes a grid needs found; none when one is missing.
std::optional<ItemBoxes> FindItemBoxes(std::span<const std::uint8_t> file) {
  const std::optional<Box> ftyp = FirstBox(file, FourCc("ftyp"));
  const std::optional<Box> meta = FirstBox(file, FourCc("meta"));
  if (!ftyp || !meta || meta->payload.size() < 4) {
    return std::nullopt;
  }
  const std::span<const std::uint8_t> children = meta->payload.subspan(4);
  const std::optional<Box> pitm = FirstBox(children, FourCc("pitm"));
  const std::optional<Box> iinf = FirstBox(children, FourCc("iinf"));
  const std::optional<Box> iloc = FirstBox(children, FourCc("iloc"));
  const std::optional<Box> iref = FirstBox(children, FourCc("iref"));
  const std::optional<Box> iprp = FirstBox(children, FourCc("iprp"));
  const std::optional<Box> idat = FirstBox(children, FourCc("idat"));
  if (!pitm || !iinf || !iloc || !iprp) {
    return std::nullopt;
  }
  // A file with no references between its items has no iref box.
  return ItemBoxes{*ftyp,
                   *pitm,
                   *iinf,
                   *iloc,
                   iref ? *iref : Box{FourCc("iref"), {}, {}},
                   *iprp,
                   idat ? idat->payload : std::span<const std::uint8_t>()};
}

// The id of the primary item, from the pitm box's payload.
std::optional<std::uint32_t> PrimaryItem(std::span<const std::uint8_t> pitm) {
  Reader reader(pitm);
  const auto version = reader.Number(1);
  reader.Number(3);
  const auto primary = static_cast<std::uint32_t>(reader.Number(version == 0 ? 2 : 4));
  return reader.Ok() ? std::optional<std::uint32_t>(primary) : std::nullopt;
}

// A file's item boxes, its primary item and every item's type and properties.
struct PrimaryItemOf {
  ItemBoxes boxes;
  std::uint32_t primary = 0;
  std::unordered_map<std::uint32_t, std::uint32_t> types;
  std::unordered_map<std::uint32_t, std::vector<Box>> properties;
};

// What PrimaryItemOf holds of `file`, where its primary item is of `type`.
std::optional<PrimaryItemOf> FindPrimaryItem(std::span<const std::uint8_t> file,
                                             std::uint32_t type) {
  std::optional<ItemBoxes> boxes = FindItemBoxes(file);
  if (!boxes) {
    return std::nullopt;
  }
  const std::optional<std::uint32_t> primary = PrimaryItem(boxes->pitm.payload);
  std::unordered_map<std::uint32_t, std::uint32_t> types = ItemTypes(boxes->iinf.payload);
  const auto primaryType = primary ? types.find(*primary) : types.end();
  if (primaryType == types.end() || primaryType->second != type) {
    return std::nullopt;
  }
  auto properties = ItemProperties(boxes->iprp.payload);
  return PrimaryItemOf{*boxes, *primary, std::move(types), std::move(properties)};
}

// Whether the picture `primary` stands alone: alpha, depth or premultiplied
// pictures that refer to it, and properties of its own but its size, colour,
// channels and those in `also`, need libheif.
bool StandsAlone(std::uint32_t primary, std::span<const std::uint8_t> iref,
                 const std::unordered_map<std::uint32_t, std::vector<Box>>& properties,
                 std::initializer_list<std::uint32_t> also = {}) {
  for (const std::uint32_t kind : {FourCc("auxl"), FourCc("prem")}) {
    for (const auto& [from, to] : References(iref, kind)) {
      if (std::find(to.begin(), to.end(), primary) != to.end()) {
        return false;
      }
    }
  }
  if (const auto own = properties.find(primary); own != properties.end()) {
    for (const Box& property : own->second) {
      if (property.type != FourCc("ispe") && property.type != FourCc("colr") &&
          property.type != FourCc("pixi") &&
          std::find(also.begin(), also.end(), property.type) == also.end()) {
        return false;
      }
    }
  }
  return true;
}

// Reads the bits of an HEVC NAL unit's payload, its emulation prevention bytes
// (a 3 after two zero bytes) passed over; past its end every read gives 0 and the
// reader is failed.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool Ok() const { return ok_; }

  std::uint64_t Bits(int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
      value = (value << 1) | Bit();
    }
    return value;
  }

  // An unsigned Exp-Golomb number, ue(v).
  std::uint64_t Golomb() {
    int zeros = 0;
    while (Bit() == 0 && ok_) {
      if (++zeros > 32) {
        ok_ = false;
        return 0;
      }
    }
    return (std::uint64_t{1} << zeros) - 1 + Bits(zeros);
  }

 private:
  unsigned Bit() {
    if (bit_ == 0) {
      if (at_ >= bytes_.size()) {
        ok_ = false;
        return 0;
      }
      if (zeros_ >= 2 && bytes_[at_] == 3) {
        zeros_ = 0;
        if (++at_ >= bytes_.size()) {
          ok_ = false;
          return 0;
        }
      }
      zeros_ = bytes_[at_] == 0 ? zeros_ + 1 : 0;
      byte_ = bytes_[at_++];
      bit_ = 8;
    }
    --bit_;
    return (byte_ >> bit_) & 1U;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  int zeros_ = 0;
  std::uint8_t byte_ = 0;
  int bit_ = 0;
  bool ok_ = true;
};

// The coded picture size an HEVC sequence parameter set (a NAL unit of type 33,
// its two header bytes first) gives, before its conformance window's cut.
std::optional<HeifGridSize> SpsPictureSize(std::span<const std::uint8_t> unit) {
  if (unit.size() < 3 || ((unit[0] >> 1) & 63) != 33) {
    return std::nullopt;
  }
  BitReader bits(unit.subspan(2));
  bits.Bits(4);  // video parameter set id
  const auto subLayers = static_cast<int>(bits.Bits(3));
  bits.Bits(1);
  // profile_tier_level: the general profile and level, then per sub-layer two
  // flags, padded to eight, and what the flags say is present.
  bits.Bits(88 + 8);
  std::vector<bool> profile(static_cast<std::size_t>(subLayers));
  std::vector<bool> level(static_cast<std::size_t>(subLayers));
  for (int i = 0; i < subLayers; ++i) {
    profile[static_cast<std::size_t>(i)] = bits.Bits(1) != 0;
    level[static_cast<std::size_t>(i)] = bits.Bits(1) != 0;
  }
  if (subLayers > 0) {
    bits.Bits(2 * (8 - subLayers));
  }
  for (int i = 0; i < subLayers; ++i) {
    bits.Bits((profile[static_cast<std::size_t>(i)] ? 88 : 0) +
              (level[static_cast<std::size_t>(i)] ? 8 : 0));
  }
  bits.Golomb();  // sequence parameter set id
  if (bits.Golomb() == 3) {
    bits.Bits(1);  // separate colour planes
  }
  HeifGridSize size;
  size.width = static_cast<std::int64_t>(bits.Golomb());
  size.height = static_cast<std::int64_t>(bits.Golomb());
  if (!bits.Ok()) {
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
  const std::unordered_map<std::uint32_t, std::uint32_t> types = ItemTypes(iinf->payload);
  // Only where each grid's data begins is needed: its size is in its first bytes.
  for (const auto& [id, extents] : ItemExtents(iloc->payload)) {
    const auto type = types.find(id);
    const bool inIdat = extents.method == 1;
    if (type == types.end() || type->second != FourCc("grid") || extents.parts.empty() ||
        extents.method > 1 || (inIdat && !idat)) {
      continue;
    }
    if (const std::optional<HeifGridSize> size =
            GridSize(inIdat ? idat->payload : file, extents.parts.front().first)) {
      sizes.push_back(*size);
    }
  }
  return sizes;
}

std::optional<HeifTiles> HeifPrimaryGridTiles(std::span<const std::uint8_t> file) {
  const std::optional<PrimaryItemOf> found = FindPrimaryItem(file, FourCc("grid"));
  if (!found) {
    return std::nullopt;
  }
  const auto& [boxes, primary, types, properties] = *found;
  if (!StandsAlone(primary, boxes.iref.payload, properties)) {
    return std::nullopt;
  }
  const auto extents = ItemExtents(boxes.iloc.payload);
  const auto gridExtents = extents.find(primary);
  if (gridExtents == extents.end()) {
    return std::nullopt;
  }
  const std::optional<std::vector<std::uint8_t>> grid =
      ItemData(gridExtents->second, file, boxes.idat);
  if (!grid || grid->size() < 4) {
    return std::nullopt;
  }
  const std::optional<HeifGridSize> size = GridSize(*grid, 0);
  const auto dimg = References(boxes.iref.payload, FourCc("dimg"));
  const auto tileIds = dimg.find(primary);
  HeifTiles tiles;
  tiles.rows = (*grid)[2] + 1;
  tiles.columns = (*grid)[3] + 1;
  if (!size || tileIds == dimg.end() ||
      tileIds->second.size() != static_cast<std::size_t>(tiles.rows * tiles.columns)) {
    return std::nullopt;
  }
  tiles.width = size->width;
  tiles.height = size->height;
  for (const std::uint32_t id : tileIds->second) {
    const auto type = types.find(id);
    const auto tileExtents = extents.find(id);
    const auto tileProperties = properties.find(id);
    if (type == types.end() || (type->second != FourCc("hvc1") && type->second != FourCc("av01")) ||
        tileExtents == extents.end() || tileProperties == properties.end()) {
      return std::nullopt;
    }
    const std::optional<std::vector<std::uint8_t>> data =
        ItemData(tileExtents->second, file, boxes.idat);
    if (!data) {
      return std::nullopt;
    }
    tiles.files.push_back(TileFile(boxes.ftyp.whole, type->second, tileProperties->second, *data));
  }
  return tiles;
}

std::optional<HeifHevcPicture> HeifPrimaryHevc(std::span<const std::uint8_t> file) {
  const std::optional<PrimaryItemOf> found = FindPrimaryItem(file, FourCc("hvc1"));
  if (!found) {
    return std::nullopt;
  }
  const auto& [boxes, primary, types, properties] = *found;
  if (!StandsAlone(primary, boxes.iref.payload, properties,
                   {FourCc("hvcC"), FourCc("irot"), FourCc("imir")})) {
    return std::nullopt;
  }
  HeifHevcPicture picture;
  std::optional<Box> configuration;
  if (const auto own = properties.find(primary); own != properties.end()) {
    for (const Box& property : own->second) {
      if (property.type == FourCc("hvcC")) {
        configuration = property;
      } else if (property.type == FourCc("irot") && !property.payload.empty()) {
        picture.transforms.push_back({false, property.payload[0] & 3});
      } else if (property.type == FourCc("imir") && !property.payload.empty()) {
        picture.transforms.push_back({true, property.payload[0] & 1});
      }
    }
  }
  if (!configuration) {
    return std::nullopt;
  }
  // The decoder configuration: 21 bytes of profile, level and formats, the
  // length size, then arrays of NAL units by type.
  Reader reader(configuration->payload);
  reader.Take(21);
  picture.lengthSize = static_cast<unsigned>(reader.Number(1) & 3) + 1;
  const auto arrays = reader.Number(1);
  for (std::uint64_t a = 0; a < arrays && reader.Ok(); ++a) {
    reader.Number(1);  // completeness and NAL unit type
    const auto units = reader.Number(2);
    for (std::uint64_t u = 0; u < units && reader.Ok(); ++u) {
      const std::span<const std::uint8_t> unit =
          reader.Take(static_cast<std::size_t>(reader.Number(2)));
      if (reader.Ok() && !unit.empty()) {
        picture.parameterSets.push_back(unit);
        if (const std::optional<HeifGridSize> size = SpsPictureSize(unit)) {
          picture.codedWidth = std::max(picture.codedWidth, size->width);
          picture.codedHeight = std::max(picture.codedHeight, size->height);
        }
      }
    }
  }
  const auto extents = ItemExtents(boxes.iloc.payload);
  const auto own = extents.find(primary);
  if (!reader.Ok() || picture.lengthSize == 3 || own == extents.end() || !own->second.complete ||
      own->second.parts.empty() || own->second.method > 1) {
    return std::nullopt;
  }
  const std::span<const std::uint8_t> source = own->second.method == 0 ? file : boxes.idat;
  if (own->second.parts.size() == 1) {
    const auto [offset, length] = own->second.parts.front();
    if (length == 0 || offset > source.size() || source.size() - offset < length) {
      return std::nullopt;
    }
    picture.data =
        source.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  } else {
    std::optional<std::vector<std::uint8_t>> joined = ItemData(own->second, file, boxes.idat);
    if (!joined) {
      return std::nullopt;
    }
    picture.joined = std::move(*joined);
    picture.data = picture.joined;
  }
  // Parameter sets may come with the data as well.
  for (std::span<const std::uint8_t> left = picture.data; left.size() > picture.lengthSize;) {
    std::uint64_t length = 0;
    for (unsigned i = 0; i < picture.lengthSize; ++i) {
      length = (length << 8) | left[i];
    }
    left = left.subspan(picture.lengthSize);
    if (length > left.size()) {
      break;
    }
    if (const std::optional<HeifGridSize> size =
            SpsPictureSize(left.first(static_cast<std::size_t>(length)))) {
      picture.codedWidth = std::max(picture.codedWidth, size->width);
      picture.codedHeight = std::max(picture.codedHeight, size->height);
    }
    left = left.subspan(static_cast<std::size_t>(length));
  }
  return picture;
}

}  // namespace orvalo
