#pragma once

#include <cstdint>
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

}  // namespace orvalo
