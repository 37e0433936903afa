/*
 * Shared steps for picture decoders: failing with one form of message, checking size and
 * cancellation, and passing decoded rows to a PictureRows. A row goes through Deliver, which drops
 * it if unwanted, cuts it to the wanted columns, composes alpha, converts colours and calls
 * out.Row. Both DeliverRow overloads end there and differ only in whether the row's own memory may
 * be changed. RowConversion picks the conversion they are given.
 */
#include "platform/picture/ReaderSupport.h"

#include <algorithm>

#include "platform/fs/Exception.h"
#include "platform/picture/ColorProfile.h"

namespace orvalo {

void FailPicture(const char* kind, const std::string& why) {
  throw Exception(std::string(kind) + " image is not valid (" + why + ")");
}

void CheckPictureSize(const char* kind, std::int64_t width, std::int64_t height,
                      const DecodeLimits& limits) {
  if (width <= 0 || height <= 0) {
    FailPicture(kind, "no pixels");
  }
  // Dividing avoids overflow in width * height, and needs the zero check above. With a limit of
  // 100 and height 30 the quotient is 3, so width 4 (120 pixels) fails.
  if (width > limits.maxPixels / height) {
    FailPicture(kind, "too many pixels");
  }
}

void CheckCancel(const char* kind, const DecodeLimits& limits) {
  if (limits.cancel != nullptr && limits.cancel->load(std::memory_order_relaxed)) {
    FailPicture(kind, "cancelled");
  }
}

void ComposeOver(const std::uint8_t* rgba, std::uint8_t* rgb, int pixels, QRgb background) {
  const unsigned back[3] = {static_cast<unsigned>(qRed(background)),
                            static_cast<unsigned>(qGreen(background)),
                            static_cast<unsigned>(qBlue(background))};
  for (int i = 0; i < pixels; ++i, rgba += 4, rgb += 3) {
    const unsigned a = rgba[3];
    for (int c = 0; c < 3; ++c) {
      // Adding 127 rounds to nearest: 200 at alpha 128 over 100 gives 38427 / 255 = 150. In place,
      // writes at 3 bytes a pixel never overtake reads at 4.
      rgb[c] = static_cast<std::uint8_t>((rgba[c] * a + back[c] * (255 - a) + 127) / 255);
    }
  }
}

namespace {

// DeliverRow, `writable` being `row` itself when the row may be written, else null.
void Deliver(PictureRows& out, int y, const std::uint8_t* row, std::uint8_t* writable, bool alpha,
             const SrgbConversion& colour, std::uint8_t* scratch) {
  if (!out.Wants(y)) {
    return;
  }
  const ColumnSpan span = out.Columns();
  const std::size_t first = std::size_t{alpha ? 4u : 3u} * static_cast<std::size_t>(span.first);
  const std::uint8_t* given = row + first;
  // Only the columns read are converted: a picture sampled down to the screen
  // uses a fraction of each row.
  const auto convert = [&](std::uint8_t* pixels) {
    colour.ConvertColumns(pixels, span.first, span.count, out.ColumnsRead());
  };
  if (alpha) {
    // Composing comes first, so the conversion sees opaque 3-byte pixels and the background is
    // converted too.
    ComposeOver(given, scratch, span.count, out.Background());
    if (colour.Active()) {
      convert(scratch);
    }
    given = scratch;
  } else if (colour.Active()) {
    // For a writable row this equals `given`, so nothing is copied and `scratch` stays untouched.
    std::uint8_t* converted = writable != nullptr ? writable + first : scratch;
    if (converted != given) {
      std::copy_n(given, std::size_t{3} * static_cast<std::size_t>(span.count), converted);
    }
    convert(converted);
    given = converted;
  }
  out.Row(y, given);
}

}  // namespace

void DeliverRow(PictureRows& out, int y, std::uint8_t* row, bool alpha,
                const SrgbConversion& colour, std::uint8_t* scratch) {
  Deliver(out, y, row, row, alpha, colour, scratch);
}

void DeliverRow(PictureRows& out, int y, const std::uint8_t* row, bool alpha,
                const SrgbConversion& colour, std::uint8_t* scratch) {
  Deliver(out, y, row, nullptr, alpha, colour, scratch);
}

const SrgbConversion& RowConversion(PictureRows& out, const SrgbConversion& colour) {
  // Made by the constructor out of line, where the members are complete.
  static const SrgbConversion kNone{std::span<const std::uint8_t>()};
  // The result may refer to `colour` itself, which must then outlive its use.
  return colour.Active() && out.TakeConversion(colour) ? kNone : colour;
}

}  // namespace orvalo
