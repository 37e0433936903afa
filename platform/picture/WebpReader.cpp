#include "platform/picture/WebpReader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>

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
  WebPIterator frame;
  if (WebPDemuxGetFrame(demux.get(), 1, &frame) == 0) {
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

  const bool alpha = features.has_alpha != 0;
  const std::size_t pixelBytes = alpha ? 4 : 3;
  const std::size_t stride = pixelBytes * static_cast<std::size_t>(frameWidth);
  const std::size_t bytes = stride * static_cast<std::size_t>(frameHeight);
  std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow) std::uint8_t[bytes]);
  if (!pixels) {
    FailPicture(kKind, "not enough memory");
  }
  const auto decode = alpha ? WebPDecodeRGBAInto : WebPDecodeRGBInto;
  if (decode(bitstream.data(), bitstream.size(), pixels.get(), bytes, static_cast<int>(stride)) ==
      nullptr) {
    FailPicture(kKind, "damaged");
  }
  CheckCancel(kKind, limits);

  const SrgbConversion colour(Chunk(demux.get(), "ICCP"));
  const std::span<const std::uint8_t> exif = Chunk(demux.get(), "EXIF");
  out.Begin(QSize(width, height), exif.empty() ? Orientation::AsStored : ReadTiffOrientation(exif));
  const QRgb background = out.Background();
  const std::uint8_t back[3] = {static_cast<std::uint8_t>(qRed(background)),
                                static_cast<std::uint8_t>(qGreen(background)),
                                static_cast<std::uint8_t>(qBlue(background))};
  // An opaque frame that fills its canvas (any still picture) is handed on from the
  // decoder's rows as they are.
  const bool whole =
      !alpha && frameX == 0 && frameY == 0 && frameWidth == width && frameHeight == height;
  auto row = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{3} * width);
  for (int y = 0; y < height; ++y) {
    if (!out.Wants(y)) {
      continue;
    }
    if (whole) {
      DeliverRow(out, y, pixels.get() + stride * y, false, colour, nullptr);
      continue;
    }
    const ColumnSpan span = out.Columns();
    // The canvas around the first frame shows the background.
    for (int x = span.first; x < span.first + span.count; ++x) {
      std::memcpy(row.get() + std::size_t{3} * x, back, 3);
    }
    if (y >= frameY && y < frameY + frameHeight) {
      const int first = std::max(span.first, frameX);
      const int end = std::min(span.first + span.count, frameX + frameWidth);
      if (first < end) {
        const std::uint8_t* from =
            pixels.get() + stride * (y - frameY) + pixelBytes * (first - frameX);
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
  out.End(128);
}

}  // namespace orvalo
