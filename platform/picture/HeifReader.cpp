#include "platform/picture/HeifReader.h"

#include <libde265/de265.h>
#include <libheif/heif.h>

#include <algorithm>
#include <array>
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

// Turns a libheif error into the reader's exception, so code after a Check can rely on the call
// having succeeded.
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

// A context for one tile of a grid, decoded beside the other tiles of its row.
// From 1.20 libheif counts the memory of contexts against a total, one count for
// all contexts of the same limits; contexts working side by side upset it (one
// starting resets the count while another still holds memory, which then takes
// it below zero), and a decode fails with "Security limit exceeded". The tiles'
// sizes are checked before they are decoded, so their total is not counted.
std::unique_ptr<heif_context, ContextDeleter> TileContext() {
  std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
#if LIBHEIF_HAVE_VERSION(1, 20, 0)
  if (context) {
    heif_security_limits limits = *heif_context_get_security_limits(context.get());
    limits.max_total_memory = 0;
    heif_context_set_security_limits(context.get(), &limits);
  }
#endif
  return context;
}

void DecodeTile(const std::vector<std::uint8_t>& file, DecodedTile& tile) {
  const std::unique_ptr<heif_context, ContextDeleter> context = TileContext();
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

// The coded picture may be larger than the one shown by the coding's padding (up
// to a 128-pixel block each way, cut off by a clean aperture or the coding's own
// window).
constexpr int kCodingPadding = 128;

// Refuses a primary picture past the cap, before anything of it is decoded.
void CheckPrimarySize(const heif_image_handle* primary, const DecodeLimits& limits) {
  CheckPictureSize(kKind, heif_image_handle_get_width(primary),
                   heif_image_handle_get_height(primary), limits);
  // More padding than that is refused before anything is decoded.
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

// The weights of red and blue in luma (Kr, Kb) of H.273's matrix coefficients
// that are such weighted sums; none for the others (YCgCo, the constant-luminance
// and ICtCp ones, and those derived from the primaries), which libheif converts.
// An unspecified matrix is BT.601's, as libheif takes it.
std::optional<std::pair<float, float>> LumaWeights(heif_matrix_coefficients matrix) {
  switch (matrix) {
    case heif_matrix_coefficients_ITU_R_BT_709_5:
      return std::pair{0.2126F, 0.0722F};
    case heif_matrix_coefficients_US_FCC_T47:
      return std::pair{0.30F, 0.11F};
    case heif_matrix_coefficients_unspecified:
    case heif_matrix_coefficients_ITU_R_BT_470_6_System_B_G:
    case heif_matrix_coefficients_ITU_R_BT_601_6:
      return std::pair{0.299F, 0.114F};
    case heif_matrix_coefficients_SMPTE_240M:
      return std::pair{0.212F, 0.087F};
    case heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance:
      return std::pair{0.2627F, 0.0593F};
    default:
      return std::nullopt;
  }
}

// How the samples of a decoded YCbCr (or luma alone) picture become 8-bit RGB:
// each of R, G and B is offset + the scaled luma + weighted chroma, the chroma
// taken from the nearest sample at or before the pixel, as libheif upsamples it.
struct YcbcrMatrix {
  float lumaScale = 1;
  float lumaOffset = 0;
  float chromaScale = 1;
  float chromaMiddle = 128;
  float crToRed = 0;
  float cbToGreen = 0;
  float crToGreen = 0;
  float cbToBlue = 0;
  bool identity = false;  // G, B, R stored as Y, Cb, Cr
};

// The matrix for samples `bits` deep described by `nclx` (none: BT.601 at full
// range, libheif's default), of luma alone with `luma`; none where libheif's own
// conversion is needed.
std::optional<YcbcrMatrix> MatrixOf(const heif_color_profile_nclx* nclx, int bits, bool luma) {
  const float top = static_cast<float>((1 << bits) - 1);
  const float step = static_cast<float>(1 << (bits - 8));
  const bool fullRange = nclx == nullptr || nclx->full_range_flag != 0;
  YcbcrMatrix m;
  m.chromaMiddle = static_cast<float>(1 << (bits - 1));
  if (luma) {
    // libheif shows a luma plane as it is stored, whatever its range.
    m.lumaScale = 255.0F / top;
    return m;
  }
  const heif_matrix_coefficients matrix =
      nclx != nullptr ? nclx->matrix_coefficients : heif_matrix_coefficients_unspecified;
  if (matrix == heif_matrix_coefficients_RGB_GBR) {
    if (!fullRange) {
      return std::nullopt;
    }
    m.identity = true;
    m.lumaScale = m.chromaScale = 255.0F / top;
    return m;
  }
  const std::optional<std::pair<float, float>> weights = LumaWeights(matrix);
  if (!weights) {
    return std::nullopt;
  }
  if (fullRange) {
    m.lumaScale = m.chromaScale = 255.0F / top;
  } else {
    m.lumaScale = 255.0F / (219.0F * step);
    m.lumaOffset = -16.0F * step * m.lumaScale;
    m.chromaScale = 255.0F / (224.0F * step);
  }
  const auto [kr, kb] = *weights;
  const float kg = 1.0F - kr - kb;
  m.crToRed = 2.0F * (1.0F - kr) * m.chromaScale;
  m.cbToBlue = 2.0F * (1.0F - kb) * m.chromaScale;
  m.cbToGreen = -2.0F * kb * (1.0F - kb) / kg * m.chromaScale;
  m.crToGreen = -2.0F * kr * (1.0F - kr) / kg * m.chromaScale;
  return m;
}

// One plane of a picture libde265 decoded: 1 byte a sample up to 8 bits deep,
// 2 above.
struct Plane {
  const std::uint8_t* data = nullptr;
  int stride = 0;
  int bits = 8;
  int width = 0;
  int height = 0;

  unsigned At(int x, int y) const {
    const std::uint8_t* row = data + std::int64_t{stride} * y;
    if (bits <= 8) {
      return row[x];
    }
    std::uint16_t sample = 0;
    std::memcpy(&sample, row + std::size_t{2} * static_cast<std::size_t>(x), sizeof sample);
    return sample;
  }
};

std::uint8_t ToByte(float value) {
  return static_cast<std::uint8_t>(std::clamp(value + 0.5F, 0.0F, 255.0F));
}

// The planes of a picture libde265 decoded (YCbCr or luma alone, as coded), made
// into RGB rows here: libheif would copy them once more and then convert the
// whole picture into an RGB copy of its own.
class DecodedPlanes {
 public:
  // False where libheif's own conversion is needed: planes or a matrix not
  // converted here. `nclx` describes the colours (none: libheif's default).
  bool Open(const de265_image* image, const heif_color_profile_nclx* nclx) {
    const de265_chroma chroma = de265_get_chroma_format(image);
    luma_ = chroma == de265_chroma_mono;
    if (chroma == de265_chroma_420 || chroma == de265_chroma_422) {
      shiftX_ = 1;
      shiftY_ = chroma == de265_chroma_420 ? 1 : 0;
    } else if (!luma_ && chroma != de265_chroma_444) {
      return false;
    }
    for (int c = 0; c < (luma_ ? 1 : 3); ++c) {
      Plane& plane = planes_[static_cast<std::size_t>(c)];
      plane.data = de265_get_image_plane(image, c, &plane.stride);
      plane.bits = de265_get_bits_per_pixel(image, c);
      plane.width = de265_get_image_width(image, c);
      plane.height = de265_get_image_height(image, c);
    }
    const Plane& luma = planes_[0];
    if (luma.data == nullptr || luma.width <= 0 || luma.height <= 0 || luma.bits < 8 ||
        luma.bits > 16) {
      return false;
    }
    for (int c = 1; c < (luma_ ? 1 : 3); ++c) {
      const Plane& plane = planes_[static_cast<std::size_t>(c)];
      if (plane.data == nullptr || plane.bits != luma.bits ||
          plane.width < (luma.width + (1 << shiftX_) - 1) >> shiftX_ ||
          plane.height < (luma.height + (1 << shiftY_) - 1) >> shiftY_) {
        return false;
      }
    }
    matrix_ = MatrixOf(nclx, luma.bits, luma_);
    return matrix_.has_value();
  }

  QSize Size() const { return {planes_[0].width, planes_[0].height}; }

  // Stored row `y`'s `columns` (ascending), or every column of `span` when
  // `columns` is empty, as RGB into `row`, which holds the whole row. The other
  // columns are left as they are.
  void Row(int y, const ColumnSpan& span, std::span<const int> columns, std::uint8_t* row) const {
    const YcbcrMatrix& m = *matrix_;
    const auto put = [&](int x) {
      std::uint8_t* out = row + std::ptrdiff_t{3} * x;
      const float luma = static_cast<float>(planes_[0].At(x, y)) * m.lumaScale + m.lumaOffset;
      if (luma_) {
        out[0] = out[1] = out[2] = ToByte(luma);
        return;
      }
      const float cb = static_cast<float>(planes_[1].At(x >> shiftX_, y >> shiftY_));
      const float cr = static_cast<float>(planes_[2].At(x >> shiftX_, y >> shiftY_));
      if (m.identity) {
        out[0] = ToByte(cr * m.chromaScale);
        out[1] = ToByte(luma);
        out[2] = ToByte(cb * m.chromaScale);
        return;
      }
      const float u = cb - m.chromaMiddle;
      const float v = cr - m.chromaMiddle;
      out[0] = ToByte(luma + m.crToRed * v);
      out[1] = ToByte(luma + m.cbToGreen * u + m.crToGreen * v);
      out[2] = ToByte(luma + m.cbToBlue * u);
    };
    if (columns.empty()) {
      for (int x = span.first; x < span.first + span.count; ++x) {
        put(x);
      }
    } else {
      for (const int x : columns) {
        put(x);
      }
    }
  }

 private:
  std::array<Plane, 3> planes_{};  // Y, Cb, Cr
  std::optional<YcbcrMatrix> matrix_;
  int shiftX_ = 0;
  int shiftY_ = 0;
  bool luma_ = false;
};

// Gives `out` the wanted rows of `planes`, turned upright by `orientation`.
void DeliverPlanes(const DecodedPlanes& planes, Orientation orientation,
                   const SrgbConversion& fileColour, PictureRows& out) {
  const QSize size = planes.Size();
  out.Begin(size, orientation);
  const SrgbConversion& colour = RowConversion(out, fileColour);
  const ColumnSpan span = out.Columns();
  auto row =
      std::make_unique<std::uint8_t[]>(std::size_t{3} * static_cast<std::size_t>(size.width()));
  auto scratch = std::make_unique_for_overwrite<std::uint8_t[]>(
      std::size_t{3} * static_cast<std::size_t>(size.width()));
  for (int y = 0; y < size.height() && span.count > 0; ++y) {
    if (out.Wants(y)) {
      planes.Row(y, span, out.ColumnsRead(), row.get());
      DeliverRow(out, y, row.get(), false, colour, scratch.get());
    }
  }
  out.End(128);
}

struct DecoderDeleter {
  void operator()(de265_decoder_context* c) const { de265_free_decoder(c); }
};

// The Exif orientation that turns a picture as `transforms` do, one after the
// other: each turn and mirror is followed on the corners of a 2 x 2 picture.
Orientation OrientationOf(const std::vector<HeifHevcPicture::Transform>& transforms) {
  using Corners = std::array<int, 4>;  // top left, top right, bottom left, bottom right
  const auto turnLeft = [](const Corners& c) { return Corners{c[1], c[3], c[0], c[2]}; };
  const auto mirrorLeftRight = [](const Corners& c) { return Corners{c[1], c[0], c[3], c[2]}; };
  const auto mirrorTopBottom = [](const Corners& c) { return Corners{c[2], c[3], c[0], c[1]}; };
  Corners turned = {0, 1, 2, 3};
  for (const HeifHevcPicture::Transform& t : transforms) {
    if (t.mirror) {
      turned = t.value == 0 ? mirrorTopBottom(turned) : mirrorLeftRight(turned);
    } else {
      for (int i = 0; i < t.value; ++i) {
        turned = turnLeft(turned);
      }
    }
  }
  const std::pair<Orientation, Corners> exif[] = {
      {Orientation::AsStored, {0, 1, 2, 3}},    {Orientation::Mirrored, {1, 0, 3, 2}},
      {Orientation::HalfTurn, {3, 2, 1, 0}},    {Orientation::Flipped, {2, 3, 0, 1}},
      {Orientation::Transposed, {0, 2, 1, 3}},  {Orientation::TurnRight, {2, 0, 3, 1}},
      {Orientation::Transversed, {3, 1, 2, 0}}, {Orientation::TurnLeft, {1, 3, 0, 2}}};
  for (const auto& [orientation, corners] : exif) {
    if (corners == turned) {
      return orientation;
    }
  }
  return Orientation::AsStored;  // not reached: the eight are every such turn
}

// Decodes `picture` with libde265 (libheif's own decoder of HEVC, which would copy
// the decoded planes once more) and gives `out` its rows. False, with nothing
// given, where libheif is needed after all.
bool ReadHevc(const HeifHevcPicture& picture, heif_image_handle* primary, PictureRows& out,
              const DecodeLimits& limits) {
  // libde265 makes room for the picture its parameter sets describe, whatever
  // size the file gives: one larger than the file's by more than the coding's
  // padding is refused before anything is decoded.
  if (picture.codedWidth == 0) {
    return false;
  }
  if (picture.codedWidth >
          std::int64_t{heif_image_handle_get_ispe_width(primary)} + kCodingPadding ||
      picture.codedHeight >
          std::int64_t{heif_image_handle_get_ispe_height(primary)} + kCodingPadding) {
    FailPicture(kKind, "coded larger than its size");
  }
  const std::unique_ptr<de265_decoder_context, DecoderDeleter> decoder(de265_new_decoder());
  if (!decoder) {
    FailPicture(kKind, "not enough memory");
  }
  // Pictures coded in rows of blocks that depend only on the row above (as
  // encoders write them by default) decode on several threads.
  de265_start_worker_threads(
      decoder.get(), static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, 8U)));
  const auto decode = [&](bool flushed) {
    for (int more = 1; more != 0;) {
      CheckCancel(kKind, limits);
      const de265_error error = de265_decode(decoder.get(), &more);
      if (error == DE265_ERROR_WAITING_FOR_INPUT_DATA && !flushed) {
        return;
      }
      if (de265_isOK(error) == 0) {
        FailPicture(kKind, de265_get_error_text(error));
      }
      if (de265_peek_next_picture(decoder.get()) != nullptr) {
        return;
      }
    }
  };
  const auto push = [&](std::span<const std::uint8_t> unit) {
    if (de265_push_NAL(decoder.get(), unit.data(), static_cast<int>(unit.size()), 0, nullptr) !=
        DE265_OK) {
      FailPicture(kKind, "not enough memory");
    }
  };
  for (const std::span<const std::uint8_t> unit : picture.parameterSets) {
    push(unit);
  }
  // Each NAL unit is decoded before the next is given, so that the decoder holds
  // one copy of one at a time.
  for (std::span<const std::uint8_t> left = picture.data; !left.empty();) {
    std::uint64_t length = 0;
    for (unsigned i = 0; i < picture.lengthSize && i < left.size(); ++i) {
      length = (length << 8) | left[i];
    }
    if (left.size() < picture.lengthSize || left.size() - picture.lengthSize < length) {
      FailPicture(kKind, "cut short");
    }
    const std::span<const std::uint8_t> unit =
        left.subspan(picture.lengthSize, static_cast<std::size_t>(length));
    left = left.subspan(picture.lengthSize + static_cast<std::size_t>(length));
    if (!unit.empty()) {
      push(unit);
      decode(false);
    }
  }
  de265_flush_data(decoder.get());
  decode(true);
  const de265_image* image = de265_peek_next_picture(decoder.get());
  if (image == nullptr) {
    FailPicture(kKind, "no picture decoded");
  }
  heif_color_profile_nclx* nclx = nullptr;
  const bool coded =
      heif_image_handle_get_color_profile_type(primary) == heif_color_profile_type_nclx &&
      heif_image_handle_get_nclx_color_profile(primary, &nclx).code == heif_error_Ok;
  const std::unique_ptr<heif_color_profile_nclx, decltype(&heif_nclx_color_profile_free)> owned(
      nclx, heif_nclx_color_profile_free);
  DecodedPlanes planes;
  // A coded size other than the one the file gives (which libheif would cut the
  // picture to) is left to libheif too.
  if (!planes.Open(image, coded ? nclx : nullptr) ||
      planes.Size() != QSize(heif_image_handle_get_ispe_width(primary),
                             heif_image_handle_get_ispe_height(primary))) {
    return false;
  }
  CheckPictureSize(kKind, planes.Size().width(), planes.Size().height(), limits);
  DeliverPlanes(planes, OrientationOf(picture.transforms), SrgbConversion(IccProfile(primary)),
                out);
  return true;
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
  if (!alpha) {
    if (const std::optional<HeifHevcPicture> hevc = HeifPrimaryHevc(file);
        hevc && ReadHevc(*hevc, primary, out, limits)) {
      return;
    }
  }
  ReadWhole(primary, alpha, out, limits);
}

}  // namespace orvalo
