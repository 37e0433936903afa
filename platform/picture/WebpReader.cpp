#include "platform/picture/WebpReader.h"

#include <sys/mman.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <QRect>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/fs/HugePages.h"
#include "platform/picture/ColorProfile.h"
#include "platform/picture/Exif.h"
#include "platform/picture/ReaderSupport.h"

namespace orvalo {
namespace {

constexpr const char* kKind = "WebP";

// The output a lossy frame is decoded into between two feeds of its bitstream, in
// a file with one token partition; a file with more (up to eight) gives its rows
// in bursts up to eight times as large. Small, so that the decoder stops soon
// after the last row wanted, where the rest of the file is not needed.
constexpr std::size_t kStepOutputBytes = std::size_t{16} << 10;

// Frees the demuxer on every way out, including the exceptions FailPicture throws.
struct DemuxerDeleter {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

struct DecoderDeleter {
  void operator()(WebPIDecoder* d) const { WebPIDelete(d); }
};

// The data of the first chunk named `fourcc`; empty when there is none.
std::span<const std::uint8_t> Chunk(const WebPDemuxer* demux, const char* fourcc) {
  WebPChunkIterator chunk;
  if (WebPDemuxGetChunk(demux, fourcc, 1, &chunk) == 0) {
    return {};
  }
  // Points into the file's own bytes, which the demuxer does not copy, so the span stays valid
  // after the iterator is released.
  const std::span<const std::uint8_t> data(chunk.chunk.bytes, chunk.chunk.size);
  WebPDemuxReleaseChunkIterator(&chunk);
  return data;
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

// Hands `out` the wanted rows of the canvas in order, as the rows of the decoded
// part of the first frame become final; the canvas around the frame is the
// background.
class CanvasRows {
 public:
  CanvasRows(PictureRows& out, QSize canvas, const FirstFrame& frame, const QRect& decoded,
             const SrgbConversion& colour)
      : out_(out),
        canvas_(canvas),
        decoded_(decoded),
        colour_(colour),
        span_(out.Columns()),
        alpha_(frame.alpha),
        // An opaque frame that fills its canvas (any still picture) is handed on
        // from the decoder's rows as they are.
        inPlace_(!frame.alpha && decoded.left() <= span_.first &&
                 decoded.right() + 1 >= span_.first + span_.count &&
                 frame.place == QRect(QPoint(0, 0), canvas)),
        row_(std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{3} * canvas.width())) {}

  // Gives the canvas rows before the decoded part's row `final`, the decoded
  // part's rows starting at `pixels`, `stride` bytes apart (3 bytes a pixel, 4
  // with alpha); and the rows after the decoded part once `final` is its height.
  // Converts the rows' colours in place.
  void GiveUpTo(std::uint8_t* pixels, std::ptrdiff_t stride, int final) {
    const int end = decoded_.isEmpty() || final >= decoded_.height() ? canvas_.height()
                                                                     : decoded_.top() + final;
    for (; next_ < end; ++next_) {
      if (out_.Wants(next_)) {
        const bool decodedRow = next_ >= decoded_.top() && next_ <= decoded_.bottom();
        Give(next_, decodedRow ? pixels + stride * (next_ - decoded_.top()) : nullptr);
      }
    }
  }

 private:
  // Gives canvas row `y`, whose decoded pixels start at `line`; null when it lies
  // outside the decoded part.
  void Give(int y, std::uint8_t* line) {
    if (inPlace_) {
      // The decoder's row, converted where it lies in the columns read.
      std::uint8_t* at = line + std::ptrdiff_t{3} * (span_.first - decoded_.left());
      if (colour_.Active()) {
        colour_.ConvertColumns(at, span_.first, span_.count, out_.ColumnsRead());
      }
      out_.Row(y, at);
      return;
    }
    const QRgb background = out_.Background();
    const std::uint8_t back[3] = {static_cast<std::uint8_t>(qRed(background)),
                                  static_cast<std::uint8_t>(qGreen(background)),
                                  static_cast<std::uint8_t>(qBlue(background))};
    for (int x = span_.first; x < span_.first + span_.count; ++x) {
      std::memcpy(row_.get() + std::size_t{3} * x, back, 3);
    }
    if (line != nullptr) {
      const int first = std::max(span_.first, decoded_.left());
      const int end = std::min(span_.first + span_.count, decoded_.right() + 1);
      if (first < end) {
        const std::size_t pixelBytes = alpha_ ? 4 : 3;
        const std::uint8_t* from = line + pixelBytes * (first - decoded_.left());
        std::uint8_t* to = row_.get() + std::size_t{3} * first;
        if (alpha_) {
          ComposeOver(from, to, end - first, background);
        } else {
          std::memcpy(to, from, std::size_t{3} * (end - first));
        }
      }
    }
    DeliverRow(out_, y, row_.get(), false, colour_, nullptr);
  }

  PictureRows& out_;
  const QSize canvas_;
  const QRect decoded_;
  const SrgbConversion& colour_;
  const ColumnSpan span_;
  const bool alpha_;
  const bool inPlace_;
  const std::unique_ptr<std::uint8_t[]> row_;
  int next_ = 0;
};

// The decoder's options for the part `crop` (in the frame's own pixels) of a frame.
WebPDecoderConfig CroppedConfig(bool alpha, const QRect& crop) {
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
  return config;
}

[[noreturn]] void FailDecode(VP8StatusCode status) {
  FailPicture(kKind, status == VP8_STATUS_OUT_OF_MEMORY ? "not enough memory" : "damaged");
}

// Decodes the part `crop` of a lossless frame whole, and hands it on: its pixels
// refer back to any pixel before them, so libwebp holds the whole frame anyway.
void DecodeWhole(std::span<const std::uint8_t> bitstream, bool alpha, const QRect& crop,
                 CanvasRows& rows, const DecodeLimits& limits) {
  WebPDecoderConfig config = CroppedConfig(alpha, crop);
  const VP8StatusCode status = WebPDecode(bitstream.data(), bitstream.size(), &config);
  const std::unique_ptr<WebPDecBuffer, decltype(&WebPFreeDecBuffer)> output(&config.output,
                                                                            WebPFreeDecBuffer);
  if (status != VP8_STATUS_OK) {
    FailDecode(status);
  }
  CheckCancel(kKind, limits);
  rows.GiveUpTo(config.output.u.RGBA.rgba, config.output.u.RGBA.stride, crop.height());
}

// The output of a lossy frame's decode: an anonymous mapping of the whole
// (cropped) frame, of which only the rows between those handed on and those the
// decoder writes next are resident. It starts on a huge page, and is backed by
// huge pages where the system allows, whatever its size: each page is written
// whole soon after the decoder reaches it, and a fault for each small page would
// cost a noticeable share of the decode.
class BandBuffer {
 public:
  explicit BandBuffer(std::size_t bytes) : bytes_(bytes), mapped_(bytes + kHugePage) {
    void* pages =
        mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
      FailPicture(kKind, "not enough memory");
    }
    mapping_ = static_cast<std::uint8_t*>(pages);
    const std::size_t misaligned = reinterpret_cast<std::uintptr_t>(mapping_) % kHugePage;
    data_ = mapping_ + (misaligned == 0 ? 0 : kHugePage - misaligned);
    AdviseHugePages(data_, mapped_ - static_cast<std::size_t>(data_ - mapping_));
  }
  BandBuffer(const BandBuffer&) = delete;
  BandBuffer& operator=(const BandBuffer&) = delete;
  ~BandBuffer() { munmap(mapping_, mapped_); }

  std::uint8_t* Data() const { return data_; }
  std::size_t Bytes() const { return bytes_; }

  // Hands back the pages wholly within the first `done` bytes, which are read and
  // written no more.
  void HandBack(std::size_t done) {
    static const auto kPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t end = done / kPage * kPage;
    if (end > handedBack_) {
      madvise(data_ + handedBack_, end - handedBack_, MADV_DONTNEED);
      handedBack_ = end;
    }
  }

 private:
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;

  std::size_t bytes_;
  std::size_t mapped_;
  std::uint8_t* mapping_ = nullptr;
  std::uint8_t* data_ = nullptr;
  std::size_t handedBack_ = 0;
};

// Decodes the part `crop` of a lossy frame, fed to libwebp's incremental decoder
// a step at a time, handing its rows on as they become final. libwebp writes each
// row of its output once, in the step after which it counts the row as final
// (WebPIDecGetRGB's last_y), and never reads it back, alpha included: the pages
// of the rows handed on are handed back at once. Once the crop's last row is out,
// the rest of the bitstream is left unread.
void DecodeInSteps(std::span<const std::uint8_t> bitstream, bool alpha, const QRect& crop,
                   CanvasRows& rows, const DecodeLimits& limits) {
  WebPDecoderConfig config = CroppedConfig(alpha, crop);
  const std::size_t stride = std::size_t{alpha ? 4u : 3u} * static_cast<std::size_t>(crop.width());
  BandBuffer band(stride * static_cast<std::size_t>(crop.height()));
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = band.Data();
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = band.Bytes();
  // `config` outlives the decoder, which keeps a pointer to its options.
  const std::unique_ptr<WebPIDecoder, DecoderDeleter> decoder(WebPIDecode(nullptr, 0, &config));
  if (!decoder) {
    FailPicture(kKind, "unusable decoder");
  }
  const std::size_t steps = std::max<std::size_t>(1, band.Bytes() / kStepOutputBytes);
  const std::size_t step = std::max<std::size_t>(1, bitstream.size() / steps);
  std::size_t fed = 0;
  int final = 0;
  while (final < crop.height()) {
    if (fed == bitstream.size()) {
      FailPicture(kKind, "cut short");
    }
    fed = std::min(bitstream.size(), fed + step);
    const VP8StatusCode status = WebPIUpdate(decoder.get(), bitstream.data(), fed);
    if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) {
      FailDecode(status);
    }
    int lastY = 0;
    if (WebPIDecGetRGB(decoder.get(), &lastY, nullptr, nullptr, nullptr) != nullptr &&
        lastY > final) {
      final = std::min(lastY, crop.height());
      rows.GiveUpTo(band.Data(), static_cast<std::ptrdiff_t>(stride), final);
      band.HandBack(stride * static_cast<std::size_t>(final));
    }
    if (status == VP8_STATUS_OK && final < crop.height()) {
      FailPicture(kKind, "damaged");
    }
    CheckCancel(kKind, limits);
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
  CanvasRows rows(out, QSize(width, height), frame, decoded, colour);
  const QRect crop = decoded.translated(-frame.place.topLeft());
  if (decoded.isEmpty()) {
    CheckCancel(kKind, limits);
  } else if (frame.lossy) {
    DecodeInSteps(frame.bitstream, frame.alpha, crop, rows, limits);
  } else {
    DecodeWhole(frame.bitstream, frame.alpha, crop, rows, limits);
  }
  rows.GiveUpTo(nullptr, 0, decoded.height());
  out.End(128);
}

}  // namespace orvalo
