#include "platform/picture/HeifReader.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/picture/ColorProfile.h"
#include "platform/picture/HeifGrid.h"
#include "platform/picture/ReaderSupport.h"

namespace orvalo {
namespace {

constexpr const char* kKind = "HEIF";

struct ContextDeleter {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsDeleter {
  void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

void Check(const heif_error& error) {
  if (error.code != heif_error_Ok) {
    FailPicture(kKind, error.message != nullptr ? error.message : "unreadable");
  }
}

// The library finds its decoders, which newer releases load as plug-ins, once.
void Initialise() {
  static const bool initialised = [] {
    heif_init(nullptr);
    return true;
  }();
  (void)initialised;
}

// The transfer curves of H.273 that a picture shown as sRGB can be converted
// from; none for the rest (PQ and HLG, whose pictures are HDR and would need their
// light levels mapped, not their colours: they are left as stored).
std::optional<TransferCurve> CurveOf(heif_transfer_characteristics transfer) {
  switch (transfer) {
    case heif_transfer_characteristic_IEC_61966_2_1:
    case heif_transfer_characteristic_unspecified:
      return TransferCurve::Srgb;
    case heif_transfer_characteristic_ITU_R_BT_709_5:
    case heif_transfer_characteristic_ITU_R_BT_601_6:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit:
      return TransferCurve::Bt709;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
      return TransferCurve::Gamma22;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
      return TransferCurve::Gamma28;
    case heif_transfer_characteristic_linear:
      return TransferCurve::Linear;
    default:
      return std::nullopt;
  }
}

// An ICC profile for colours described by code points (nclx) whose primaries are
// not sRGB's: a phone's Display P3 or a wide-gamut camera's BT.2020. sRGB's and
// BT.709's primaries (the same), or none given, need no conversion.
std::vector<std::uint8_t> CodePointProfile(const heif_image_handle* handle) {
  heif_color_profile_nclx* nclx = nullptr;
  const heif_error error = heif_image_handle_get_nclx_color_profile(handle, &nclx);
  // libheif may hand over the profile it made and still fail (code points it does
  // not know): it is ours to free either way.
  const std::unique_ptr<heif_color_profile_nclx, decltype(&heif_nclx_color_profile_free)> owned(
      nclx, heif_nclx_color_profile_free);
  if (error.code != heif_error_Ok || nclx == nullptr) {
    return {};
  }
  const std::optional<TransferCurve> curve = CurveOf(nclx->transfer_characteristics);
  if (nclx->color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
      nclx->color_primaries == heif_color_primaries_unspecified || !curve) {
    return {};
  }
  return RgbIccProfile(
      {nclx->color_primary_red_x, nclx->color_primary_red_y, nclx->color_primary_green_x,
       nclx->color_primary_green_y, nclx->color_primary_blue_x, nclx->color_primary_blue_y,
       nclx->color_primary_white_x, nclx->color_primary_white_y},
      *curve);
}

// The ICC profile the picture's colours are converted from: its own raw one, or
// one made from its code points; empty for none.
std::vector<std::uint8_t> IccProfile(const heif_image_handle* handle) {
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
  if (type == heif_color_profile_type_nclx) {
    return CodePointProfile(handle);
  }
  if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) {
    return {};
  }
  std::vector<std::uint8_t> profile(heif_image_handle_get_raw_color_profile_size(handle));
  if (profile.empty() ||
      heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok) {
    return {};
  }
  return profile;
}

// One tile decoded, or why it was not.
struct DecodedTile {
  std::unique_ptr<heif_image, ImageDeleter> image;
  const std::uint8_t* pixels = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
  std::string error;
};

void DecodeTile(const std::vector<std::uint8_t>& file, DecodedTile& tile) {
  const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
  heif_image_handle* handle = nullptr;
  if (!context ||
      heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr)
              .code != heif_error_Ok ||
      heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok) {
    tile.error = "unreadable tile";
    return;
  }
  const std::unique_ptr<heif_image_handle, HandleDeleter> owned(handle);
  const std::unique_ptr<heif_decoding_options, OptionsDeleter> options(
      heif_decoding_options_alloc());
  options->convert_hdr_to_8bit = 1;
  heif_image* decoded = nullptr;
  const heif_error error = heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                                             heif_chroma_interleaved_RGB, options.get());
  tile.image.reset(decoded);
  if (error.code != heif_error_Ok || decoded == nullptr) {
    tile.error = error.message != nullptr ? error.message : "undecodable tile";
    return;
  }
  tile.width = heif_image_get_width(decoded, heif_channel_interleaved);
  tile.height = heif_image_get_height(decoded, heif_channel_interleaved);
  tile.pixels = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &tile.stride);
  if (tile.pixels == nullptr ||
      heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved) != 8) {
    tile.error = "no 8-bit RGB tile";
  }
}

// The size of a tile, from its file's header.
QSize TileSize(const std::vector<std::uint8_t>& file) {
  const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
  heif_image_handle* handle = nullptr;
  if (!context ||
      heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr)
              .code != heif_error_Ok ||
      heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok) {
    FailPicture(kKind, "unreadable tile");
  }
  const std::unique_ptr<heif_image_handle, HandleDeleter> owned(handle);
  return {heif_image_handle_get_width(handle), heif_image_handle_get_height(handle)};
}

// Decodes into `decoded` side by side, each alone, the tiles of row `r` of the
// grid that hold columns of `span`; the others are left empty. The tiles' columns
// in the grid, ascending.
std::vector<int> DecodeTileRow(const HeifTiles& tiles, int r, int tileWidth, const ColumnSpan& span,
                               std::vector<DecodedTile>& decoded) {
  std::vector<std::thread> decoders;
  std::vector<int> columns;
  for (int c = 0; c < tiles.columns; ++c) {
    const std::int64_t left = std::int64_t{c} * tileWidth;
    decoded[static_cast<std::size_t>(c)] = DecodedTile();
    if (r >= tiles.rows || left >= span.first + span.count || left + tileWidth <= span.first) {
      continue;
    }
    columns.push_back(c);
    const std::vector<std::uint8_t>& file =
        tiles.files[static_cast<std::size_t>(r * tiles.columns + c)];
    decoders.emplace_back(DecodeTile, std::cref(file),
                          std::ref(decoded[static_cast<std::size_t>(c)]));
  }
  for (std::thread& decoder : decoders) {
    decoder.join();
  }
  for (const int c : columns) {
    if (!decoded[static_cast<std::size_t>(c)].error.empty()) {
      FailPicture(kKind, decoded[static_cast<std::size_t>(c)].error);
    }
  }
  return columns;
}

// Gives the rows of a grid to `out` a row of tiles at a time: of each row of tiles
// that holds a wanted row, the tiles that hold wanted columns are decoded side by
// side, each alone. What no tile covers is black.
void ReadTiles(const HeifTiles& tiles, QSize size, const SrgbConversion& fileColour,
               PictureRows& out, const DecodeLimits& limits) {
  out.Begin(size, Orientation::AsStored);
  const SrgbConversion& colour = RowConversion(out, fileColour);
  const ColumnSpan span = out.Columns();
  if (span.count <= 0) {
    out.End(128);
    return;
  }
  const QSize tile = TileSize(tiles.files.front());
  if (tile.isEmpty()) {
    FailPicture(kKind, "empty tile");
  }
  auto row = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{3} *
                                                            static_cast<std::size_t>(span.count));
  const auto giveRow = [&](int y) {
    if (colour.Active()) {
      colour.ConvertColumns(row.get(), span.first, span.count, out.ColumnsRead());
    }
    out.Row(y, row.get());
  };
  std::vector<DecodedTile> decoded(static_cast<std::size_t>(tiles.columns));
  for (int r = 0; r * std::int64_t{tile.height()} < size.height(); ++r) {
    const int top = r * tile.height();
    const int bottom = std::min(size.height(), top + tile.height());
    bool wanted = false;
    for (int y = top; y < bottom && !wanted; ++y) {
      wanted = out.Wants(y);
    }
    if (!wanted) {
      continue;
    }
    CheckCancel(kKind, limits);
    const std::vector<int> columns = DecodeTileRow(tiles, r, tile.width(), span, decoded);
    for (int y = top; y < bottom; ++y) {
      if (!out.Wants(y)) {
        continue;
      }
      std::memset(row.get(), 0, std::size_t{3} * static_cast<std::size_t>(span.count));
      for (const int c : columns) {
        const DecodedTile& t = decoded[static_cast<std::size_t>(c)];
        const int left = c * tile.width();
        const int first = std::max(span.first, left);
        const int end = std::min({span.first + span.count, left + t.width, size.width()});
        if (y - top < t.height && first < end) {
          std::memcpy(row.get() + std::size_t{3} * static_cast<std::size_t>(first - span.first),
                      t.pixels + std::int64_t{t.stride} * (y - top) + 3 * (first - left),
                      std::size_t{3} * static_cast<std::size_t>(end - first));
        }
      }
      giveRow(y);
    }
  }
  out.End(128);
}

// Refuses a primary picture past the cap, before anything of it is decoded.
void CheckPrimarySize(const heif_image_handle* primary, const DecodeLimits& limits) {
  CheckPictureSize(kKind, heif_image_handle_get_width(primary),
                   heif_image_handle_get_height(primary), limits);
  // The coded picture may be larger than the one shown by the coding's padding
  // (up to a 128-pixel block each way, cut off by a clean aperture); more than
  // that is refused before anything is decoded.
  constexpr int kCodingPadding = 128;
  CheckPictureSize(kKind, std::max(1, heif_image_handle_get_ispe_width(primary) - kCodingPadding),
                   std::max(1, heif_image_handle_get_ispe_height(primary) - kCodingPadding),
                   limits);
}

// Gives `out` the rows of `primary` decoded whole by libheif.
void ReadWhole(heif_image_handle* primary, bool alpha, PictureRows& out,
               const DecodeLimits& limits) {
  const std::unique_ptr<heif_decoding_options, OptionsDeleter> options(
      heif_decoding_options_alloc());
  options->convert_hdr_to_8bit = 1;
  heif_image* decoded = nullptr;
  Check(heif_decode_image(primary, &decoded, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          options.get()));
  const std::unique_ptr<heif_image, ImageDeleter> image(decoded);
  CheckCancel(kKind, limits);
  const int width = heif_image_get_width(decoded, heif_channel_interleaved);
  const int height = heif_image_get_height(decoded, heif_channel_interleaved);
  int stride = 0;
  const std::uint8_t* pixels =
      heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  if (pixels == nullptr || width <= 0 || height <= 0 ||
      heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved) != 8) {
    FailPicture(kKind, "no 8-bit RGB picture");
  }
  CheckPictureSize(kKind, width, height, limits);

  const SrgbConversion fileColour(IccProfile(primary));
  out.Begin(QSize(width, height), Orientation::AsStored);
  const SrgbConversion& colour = RowConversion(out, fileColour);
  auto row = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{3} * width);
  for (int y = 0; y < height; ++y) {
    // The decoded plane is libheif's, and only read.
    DeliverRow(out, y, pixels + std::int64_t{stride} * y, alpha, colour, row.get());
  }
  out.End(128);
}

}  // namespace

void ReadHeif(std::span<const std::uint8_t> file, PictureRows& out, const DecodeLimits& limits) {
  Initialise();
  if (file.size() < 12) {
    FailPicture(kKind, "cut short");
  }
  // libheif makes room for a grid's whole picture, as large as the grid's header
  // says, before it decodes a tile: a grid past the cap is refused first.
  for (const HeifGridSize& grid : HeifGridSizes(file)) {
    CheckPictureSize(kKind, grid.width, grid.height, limits);
  }
  const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
  if (!context) {
    FailPicture(kKind, "not enough memory");
  }
  Check(
      heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr));
  heif_image_handle* primary = nullptr;
  Check(heif_context_get_primary_image_handle(context.get(), &primary));
  const std::unique_ptr<heif_image_handle, HandleDeleter> handle(primary);
  CheckPrimarySize(primary, limits);

  const bool alpha = heif_image_handle_has_alpha_channel(primary) != 0;
  // A grid of its tiles alone is decoded a tile at a time, straight into the rows:
  // libheif would put the whole picture together first, as large as the grid says.
  if (!alpha) {
    if (const std::optional<HeifTiles> tiles = HeifPrimaryGridTiles(file);
        tiles && tiles->width == heif_image_handle_get_width(primary) &&
        tiles->height == heif_image_handle_get_height(primary)) {
      const SrgbConversion colour(IccProfile(primary));
      ReadTiles(*tiles,
                QSize(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary)),
                colour, out, limits);
      return;
    }
  }
  ReadWhole(primary, alpha, out, limits);
}

}  // namespace orvalo
