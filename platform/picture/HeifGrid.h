#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvalo {

// The picture size a grid item of a HEIF file says it puts its tiles together
// into, as its own data gives it.
struct HeifGridSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The output sizes of every grid item of the HEIF file `file` (its primary
// picture's and those of its alpha or depth pictures alike), read from the file's
// boxes: the item types (iinf), where each item's data lies (iloc, in the file or
// in idat) and the grid's own header. libheif sizes the picture of a grid by that
// header alone and makes room for all of it before it decodes a tile, so a file
// of a few hundred bytes can claim gigabytes: the reader checks these sizes
// first. Items it cannot find or read are left out; libheif refuses such files
// itself.
std::vector<HeifGridSize> HeifGridSizes(std::span<const std::uint8_t> file);

// The tiles of a HEIF file whose primary picture is a grid, each made a file of its
// own that libheif decodes alone: the tile's item as the primary one, with its own
// properties and data. The tiles lie row by row, `columns` to a row, each at the
// size of the first, and are cut to the grid's output size.
struct HeifTiles {
  int rows = 0;
  int columns = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<std::vector<std::uint8_t>> files;
};

// The tiles of `file`'s primary grid; nothing when the primary picture is no grid,
// or a grid that is not simply its tiles put together (turned, mirrored, cropped,
// with alpha or other properties of its own), or one whose items cannot be found:
// the whole picture is then decoded as libheif puts it together.
std::optional<HeifTiles> HeifPrimaryGridTiles(std::span<const std::uint8_t> file);

// The coded picture of a HEIF file whose primary item is one HEVC picture
// ("hvc1"), for a decoder fed its NAL units: the parameter sets of its decoder
// configuration (hvcC), its data (NAL units each after a big-endian length of
// `lengthSize` bytes) and how the file turns it upright (irot and imir, in their
// order in the file).
struct HeifHevcPicture {
  std::vector<std::span<const std::uint8_t>> parameterSets;
  std::span<const std::uint8_t> data;  // in the file, or in `joined`
  std::vector<std::uint8_t> joined;    // the data of an item in several parts
  unsigned lengthSize = 4;
  // The largest picture size its sequence parameter sets give, which the decoder
  // makes room for whatever the file's own size says; 0 without one.
  std::int64_t codedWidth = 0;
  std::int64_t codedHeight = 0;
  // Quarter turns anticlockwise (irot) and mirrorings (imir, whose axis 0
  // libheif reads as top to bottom and 1 as left to right), in the order given.
  struct Transform {
    bool mirror = false;
    int value = 0;
  };
  std::vector<Transform> transforms;
};

// `file`'s primary HEVC picture, where nothing else needs libheif: nothing when
// the primary item is of another kind, an alpha or premultiplied picture refers to
// it, it has properties but its configuration, size, colour, channels and turns
// (a clean aperture's crop is left to libheif), or its boxes cannot be read.
// The spans point into `file`, or into the result's own bytes.
std::optional<HeifHevcPicture> HeifPrimaryHevc(std::span<const std::uint8_t> file);

}  // namespace orvalo
