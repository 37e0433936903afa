#include "platform/picture/WebpReader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <QRect>
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/picture/ColorProfile.h"
#include "platform/picture/Exif.h"
#include "platform/picture/ReaderSupport.h"

namespace orvalo {
namespace {

constexpr const char* kKind = "WebP";

struct DemuxerDeleter {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

// The data of the first chunk named `fourcc`; empty when there is none.
std::span<const std::uint8_t> Chunk(const WebPDemuxer* demux, const char* fourcc) {
  WebPChunkIterator chunk;
  if (WebPDemuxGetChunk(demux, fourcc, 1, &chunk) == 0) {
    return {};
  }
  const std::span<const std::uint8_t> data(chunk.chunk.bytes, chunk.chunk.size);
  WebPDemuxReleaseChunkIterator(&chunk);
  return data;
}

// A frame's pixels as the decoder gives them, 3 bytes a pixel or 4 with alpha.
struct DecodedFrame {
  DecodedFrame() = default;
  DecodedFrame(const DecodedFrame&) = delete;
  DecodedFrame& operator=(const DecodedFrame&) = delete;
  DecodedFrame(DecodedFrame&& other) noexcept { *this = std::move(other); }
  DecodedFrame& operator=(DecodedFrame&& other) noexcept {
    std::swap(buffer, other.buffer);
    std::swap(rgba, other.rgba);
    std::swap(stride, other.stride);
    return *this;
  }
  ~DecodedFrame() { WebPFreeDecBuffer(&buffer); }

  WebPDecBuffer buffer{};
  std::uint8_t* rgba = nullptr;
  std::ptrdiff_t stride = 0;
};

// Decodes the part `crop` (in the frame's own pixels) of the frame in `bitstream`.
DecodedFrame DecodeFrame(std::span<const std::uint8_t> bitstream, bool alpha, const QRect& crop) {
  WebPDecoderConfig config;
  if (WebPInitDecoderConfig(&config) == 0) {
    FailPicture(kKind, "unusable decoder");
  }
  config.options.use_cropping = 1;
  config.options.crop_left = crop.left();
  config.options.crop_top = crop.top();
  config.options.crop_width = crop.width();
  config.options.crop_height = crop.height();
  config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
  DecodedFrame frame;
  const VP8StatusCode status = WebPDecode(bitstream.data(), bitstream.size(), &config);
  frame.buffer = config.output;
  if (status == VP8_STATUS_OUT_OF_MEMORY) {
    FailPicture(kKind, "not enough memory");
  }
  if (status != VP8_STATUS_OK) {
    FailPicture(kKind, "damaged");
  }
  frame.rgba = frame.buffer.u.RGBA.rgba;
  frame.stride = frame.buffer.u.RGBA.stride;
  return frame;
}

// The first frame of the file: where it lies on the canvas, and its bitstream.
struct FirstFrame {
  QRect place;
  std::span<const std::uint8_t> bitstream;
  bool alpha = false;
  bool lossy = false;
};

// The first frame of `demux`, checked to lie in a canvas of `width` x `height`
// and to be as large as its bitstream says.
FirstFrame ReadFirstFrame(WebPDemuxer* demux, int width, int height) {
  WebPIterator frame;
  if (WebPDemuxGetFrame(demux, 1, &frame) == 0) {
    FailPicture(kKind, "no frame");
  }
  const int frameX = frame.x_offset;
  const int frameY = frame.y_offset;
  const int frameWidth = frame.width;
  const int frameHeight = frame.height;
  const std::span<const std::uint8_t> bitstream(frame.fragment.bytes, frame.fragment.size);
  WebPDemuxReleaseIterator(&frame);
  if (frameWidth <= 0 || frameHeight <= 0 || frameX + frameWidth > width ||
      frameY + frameHeight > height) {
    FailPicture(kKind, "frame outside its canvas");
  }
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bitstream.data(), bitstream.size(), &features) != VP8_STATUS_OK ||
      features.width != frameWidth || features.height != frameHeight) {
    FailPicture(kKind, "unreadable frame");
  }
  constexpr int kLossy = 1;
  return {QRect(frameX, frameY, frameWidth, frameHeight), bitstream, features.has_alpha != 0,
          features.format == kLossy};
}

// The part of `frame` to decode for `out`: the wanted rows and columns the frame
// covers, with two pixels more on each side at even positions, so that the
// colours' upsampling at the edges reads the same samples as in a whole decode.
// A lossy frame with alpha is decoded from its top row: libwebp unfilters the
// rows of some alpha planes from the first row decoded as if no row lay above it.
// Empty when no wanted pixel lies in the frame.
QRect DecodedPart(const PictureRows& out, const FirstFrame& frame, const ColumnSpan& span) {
  const QRect& place = frame.place;
  int top = -1;
  int bottom = -1;
  for (int y = place.top(); y <= place.bottom(); ++y) {
    if (out.Wants(y)) {
      top = top < 0 ? y : top;
      bottom = y;
    }
  }
  const QRect wanted =
      QRect(QPoint(span.first, top), QPoint(span.first + span.count - 1, bottom)) & place;
  if (top < 0 || wanted.isEmpty()) {
    return {};
  }
  constexpr int kMargin = 2;
  const int left = place.left() + ((wanted.left() - kMargin - place.left()) & ~1);
  const int upper = frame.lossy && frame.alpha
                        ? place.top()
                        : place.top() + ((wanted.top() - kMargin - place.top()) & ~1);
  return QRect(QPoint(left, upper), wanted.bottomRight() + QPoint(kMargin, kMargin)) & place;
}

// Gives `out` the wanted rows of the canvas (`canvas` in size) from the part
// `decoded` of `frame` in `pixels`, the rest of the canvas in the background.
void DeliverCanvas(PictureRows& out, QSize canvas, const FirstFrame& frame, const QRect& decoded,
                   const DecodedFrame& pixels, const SrgbConversion& colour,
                   const ColumnSpan& span) {
  const bool alpha = frame.alpha;
  const QRgb background = out.Background();
  const std::uint8_t back[3] = {static_cast<std::uint8_t>(qRed(background)),
                                static_cast<std::uint8_t>(qGreen(background)),
                                static_cast<std::uint8_t>(qBlue(background))};
  const std::size_t pixelBytes = alpha ? 4 : 3;
  // An opaque frame that fills its canvas (any still picture) is handed on from the
  // decoder's rows as they are.
  const bool whole = !alpha && decoded.left() <= span.first &&
                     decoded.right() + 1 >= span.first + span.count &&
                     frame.place == QRect(QPoint(0, 0), canvas);
  auto row = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{3} * canvas.width());
  for (int y = 0; y < canvas.height(); ++y) {
    if (!out.Wants(y)) {
      continue;
    }
    const int line = y - decoded.top();
    if (whole) {
      // The decoder's row, converted where it lies in the columns read.
      std::uint8_t* at =
          pixels.rgba + pixels.stride * line + std::ptrdiff_t{3} * (span.first - decoded.left());
      if (colour.Active()) {
        colour.ConvertColumns(at, span.first, span.count, out.ColumnsRead());
      }
      out.Row(y, at);
      continue;
    }
    // The canvas around the first frame shows the background.
    for (int x = span.first; x < span.first + span.count; ++x) {
      std::memcpy(row.get() + std::size_t{3} * x, back, 3);
    }
    if (y >= decoded.top() && y <= decoded.bottom()) {
      const int first = std::max(span.first, decoded.left());
      const int end = std::min(span.first + span.count, decoded.right() + 1);
      if (first < end) {
        const std::uint8_t* from =
            pixels.rgba + pixels.stride * line + pixelBytes * (first - decoded.left());
        std::uint8_t* to = row.get() + std::size_t{3} * first;
        if (alpha) {
          ComposeOver(from, to, end - first, background);
        } else {
          std::memcpy(to, from, std::size_t{3} * (end - first));
        }
      }
    }
    DeliverRow(out, y, row.get(), false, colour, nullptr);
  }
}

}  // namespace

void ReadWebp(std::span<const std::uint8_t> file, PictureRows& out, const DecodeLimits& limits) {
  const WebPData data{file.data(), file.size()};
  const std::unique_ptr<WebPDemuxer, DemuxerDeleter> demux(WebPDemux(&data));
  if (!demux) {
    FailPicture(kKind, "unreadable or cut short");
  }
  const auto width = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
  const auto height = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
  CheckPictureSize(kKind, width, height, limits);
  const FirstFrame frame = ReadFirstFrame(demux.get(), width, height);

  const SrgbConversion fileColour(Chunk(demux.get(), "ICCP"));
  const std::span<const std::uint8_t> exif = Chunk(demux.get(), "EXIF");
  out.Begin(QSize(width, height), exif.empty() ? Orientation::AsStored : ReadTiffOrientation(exif));
  const SrgbConversion& colour = RowConversion(out, fileColour);
  const ColumnSpan span = out.Columns();
  if (span.count <= 0) {
    out.End(128);
    return;
  }
  const QRect decoded = DecodedPart(out, frame, span);
  DecodedFrame pixels;
  if (!decoded.isEmpty()) {
    pixels = DecodeFrame(frame.bitstream, frame.alpha, decoded.translated(-frame.place.topLeft()));
  }
  CheckCancel(kKind, limits);
  DeliverCanvas(out, QSize(width, height), frame, decoded, pixels, colour, span);
  out.End(128);
}

}  // namespace orvalo
