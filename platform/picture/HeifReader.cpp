#include "platform/picture/HeifReader.h"

#include <libheif/heif.h>

#include <algorithm>
#include <memory>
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

// The raw ICC profile of the picture; empty for none, or for colours described by
// code points only.
std::vector<std::uint8_t> IccProfile(const heif_image_handle* handle) {
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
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
  CheckPictureSize(kKind, heif_image_handle_get_width(primary),
                   heif_image_handle_get_height(primary), limits);
  // The coded picture may be larger than the one shown by the coding's padding
  // (up to a 128-pixel block each way, cut off by a clean aperture); more than
  // that is refused before anything is decoded.
  constexpr int kCodingPadding = 128;
  CheckPictureSize(kKind, std::max(1, heif_image_handle_get_ispe_width(primary) - kCodingPadding),
                   std::max(1, heif_image_handle_get_ispe_height(primary) - kCodingPadding),
                   limits);

  const bool alpha = heif_image_handle_has_alpha_channel(primary) != 0;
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

  const SrgbConversion colour(IccProfile(primary));
  out.Begin(QSize(width, height), Orientation::AsStored);
  auto row = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{3} * width);
  for (int y = 0; y < height; ++y) {
    // The decoded plane is libheif's, and only read.
    DeliverRow(out, y, pixels + std::int64_t{stride} * y, alpha, colour, row.get());
  }
  out.End(128);
}

}  // namespace orvalo
