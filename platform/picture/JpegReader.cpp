#include "platform/picture/JpegReader.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/Exception.h"
#include "platform/picture/ColorProfile.h"
#include "platform/picture/Exif.h"
#include "platform/picture/JpegBlockArrays.h"
#include "platform/picture/Jpeglib.h"
#include "platform/picture/PictureImage.h"
#include "platform/picture/Upright.h"

namespace orvalo {
namespace {

// libjpeg reports a fatal error through error_exit, which must not return: ours jumps
// back to the setjmp of the phase that called the library. Warnings and messages are
// not printed. The phases below are plain functions whose frames hold nothing with a
// destructor, so the jump skips no clean-up.
struct Session {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  int maxScans = 0;
  const std::atomic<bool>* cancel = nullptr;
  bool tooManyScans = false;
  bool cancelled = false;
  bool cmyk = false;
  bool inverted = false;
  Orientation orientation = Orientation::AsStored;
  // The picture's size before scaling, as stored.
  JDIMENSION fullWidth = 0;
  JDIMENSION fullHeight = 0;
  JpegBlockArrays blocks;
};

Session* SessionOf(j_common_ptr cinfo) {
  // The decompressor is the first member of its session.
  return reinterpret_cast<Session*>(cinfo);
}

void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(SessionOf(cinfo)->jump, 1);
}
// Warnings (level -1: corrupt data, which the decoder goes past) are counted.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level < 0) {
    ++cinfo->err->num_warnings;
  }
}
void OutputMessage(j_common_ptr) {}

// Called often while the scans and the rows are read; stops a file with too many
// scans, and a decode that was cancelled.
void ProgressMonitor(j_common_ptr cinfo) {
  Session* s = SessionOf(cinfo);
  if (s->cancel != nullptr && s->cancel->load(std::memory_order_relaxed)) {
    s->cancelled = true;
    std::longjmp(s->jump, 1);
  }
  if (s->cinfo.input_scan_number > s->maxScans) {
    s->tooManyScans = true;
    std::longjmp(s->jump, 1);
  }
}

constexpr std::int64_t kMaxJpegBytesPerPixel = 8;
constexpr std::int64_t kJpegWorkBytes = std::int64_t{64} << 20;

enum class Phase { Ok, Failed, TooManyPixels };

// The orientation of the first Exif block among the saved APP1 markers.
Orientation OrientationOf(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    const std::span<const std::uint8_t> data(m->data, m->data_length);
    if (m->marker == JPEG_APP0 + 1 && IsExifBlock(data)) {
      return ReadExifOrientation(data);
    }
  }
  return Orientation::AsStored;
}

// The ICC profile held in the saved APP2 markers: chunks headed "ICC_PROFILE", a
// zero byte, the chunk's number from 1 and the number of chunks, joined in the
// order of their numbers. Empty when there is none, or when the chunks do not make
// one whole profile (one missing or twice, counts that differ).
std::vector<std::uint8_t> IccProfileOf(const jpeg_decompress_struct& cinfo) {
  constexpr std::uint8_t kSignature[12] = {'I', 'C', 'C', '_', 'P', 'R',
                                           'O', 'F', 'I', 'L', 'E', 0};
  constexpr std::size_t kHeaderBytes = sizeof kSignature + 2;
  std::span<const std::uint8_t> chunks[256];
  int count = 0;
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 2 || m->data_length < kHeaderBytes ||
        std::memcmp(m->data, kSignature, sizeof kSignature) != 0) {
      continue;
    }
    const int number = m->data[sizeof kSignature];
    const int total = m->data[sizeof kSignature + 1];
    if (number == 0 || number > total || (count != 0 && total != count) ||
        !chunks[number].empty()) {
      return {};
    }
    count = total;
    chunks[number] = {m->data + kHeaderBytes, m->data_length - kHeaderBytes};
  }
  std::vector<std::uint8_t> profile;
  for (int i = 1; i <= count; ++i) {
    if (chunks[i].empty()) {
      return {};
    }
    profile.insert(profile.end(), chunks[i].begin(), chunks[i].end());
  }
  return profile;
}

// Chooses the smallest of libjpeg's scales n/8 whose longer side is at least
// `coverPx`, or full size when even that is not (or coverPx is 0).
void ChooseScale(jpeg_decompress_struct& cinfo, int coverPx) {
  constexpr unsigned kEighths = 8;
  cinfo.scale_denom = kEighths;
  for (unsigned n = 1; n <= kEighths; ++n) {
    cinfo.scale_num = coverPx > 0 ? n : kEighths;
    jpeg_calc_output_dimensions(&cinfo);
    if (std::max(cinfo.output_width, cinfo.output_height) >= static_cast<JDIMENSION>(coverPx)) {
      return;
    }
  }
}

// Creates the decompressor and reads the header, keeping the APP1 markers. The
// orientation is the file's own unless `orientation` is given (a thumbnail is turned
// as its main picture is). Nothing is allocated for the picture yet.
Phase ReadHeader(Session& s, const std::uint8_t* data, std::size_t size, const DecodeLimits& limits,
                 const Orientation* orientation) {
  std::memset(&s.cinfo, 0, sizeof s.cinfo);
  s.cinfo.err = jpeg_std_error(&s.err);
  s.err.error_exit = ErrorExit;
  s.err.emit_message = EmitMessage;
  s.err.output_message = OutputMessage;
  s.maxScans = limits.maxScans;
  s.cancel = limits.cancel;
  if (setjmp(s.jump) != 0) {
    return Phase::Failed;
  }

  jpeg_create_decompress(&s.cinfo);
  s.blocks.Install(&s.cinfo);
  // A progressive picture keeps all its coefficients while its scans are read: up to
  // 8 bytes a pixel (four full-size components), in arrays that cost memory only
  // where its data fills them. Beyond that the decode fails rather than allocate, so
  // a small file cannot claim more memory than its pixels allow.
  s.cinfo.mem->max_memory_to_use = static_cast<long>(
      std::min<std::int64_t>(kMaxJpegBytesPerPixel * limits.maxPixels + kJpegWorkBytes, LONG_MAX));
  s.progress.progress_monitor = ProgressMonitor;
  s.cinfo.progress = &s.progress;
  jpeg_mem_src(&s.cinfo, data, static_cast<unsigned long>(size));
  // A marker's data is at most 65533 bytes; the Exif block is read from libjpeg's
  // copy, so nothing in it can point outside the file.
  jpeg_save_markers(&s.cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&s.cinfo, JPEG_APP0 + 2, 0xFFFF);
  if (jpeg_read_header(&s.cinfo, TRUE) != JPEG_HEADER_OK) {
    return Phase::Failed;
  }
  s.orientation = orientation != nullptr ? *orientation : OrientationOf(s.cinfo);

  s.cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
  s.inverted = s.cmyk && s.cinfo.saw_Adobe_marker;
  s.cinfo.out_color_space = s.cmyk ? JCS_CMYK : JCS_RGB;
  s.cinfo.quantize_colors = FALSE;
  s.fullWidth = s.cinfo.image_width;
  s.fullHeight = s.cinfo.image_height;
  // The cap is on the picture, whatever the scale it is decoded at.
  if (std::int64_t{s.fullWidth} * std::int64_t{s.fullHeight} > limits.maxPixels) {
    return Phase::TooManyPixels;
  }
  return Phase::Ok;
}

// Picks the scale for `coverPx` (ChooseScale) and starts decompression, which reads
// every scan of a progressive file. With `mustCover`, a picture whose longer side
// falls short of coverPx even at full size fails before anything is decoded.
Phase StartDecompress(Session& s, int coverPx, bool mustCover) {
  if (setjmp(s.jump) != 0) {
    return Phase::Failed;
  }
  ChooseScale(s.cinfo, coverPx);
  if (mustCover &&
      std::max(s.cinfo.output_width, s.cinfo.output_height) < static_cast<JDIMENSION>(coverPx)) {
    return Phase::Failed;
  }
  jpeg_start_decompress(&s.cinfo);
  return Phase::Ok;
}

// One row of CMYK (or inverted CMYK) samples as RGB.
void CmykToRgb(const JSAMPLE* src, std::uint8_t* dst, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, src += 4, dst += 3) {
    unsigned c = src[0], m = src[1], y = src[2], k = src[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    // Now each value is the part of its colour that shows: 255 is none of the ink.
    dst[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
    dst[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    dst[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
  }
}

// Reads the rows into their upright places (CMYK through `cmykRow`, one row of
// 4-byte samples), telling `colours` of the rows written when there is one (rows
// that are not turned). Returns false when the decoder stopped early; the rows
// before output_scanline are then complete.
bool ReadRows(Session& s, UprightWriter& out, JSAMPLE* cmykRow, TrailingConversion* colours) {
  if (setjmp(s.jump) != 0) {
    return false;
  }
  constexpr int kRowsPerCall = 16;
  JSAMPROW rows[kRowsPerCall];
  while (s.cinfo.output_scanline < s.cinfo.output_height) {
    const auto first = static_cast<int>(s.cinfo.output_scanline);
    if (s.cmyk) {
      rows[0] = cmykRow;
      if (jpeg_read_scanlines(&s.cinfo, rows, 1) != 1) {
        return false;
      }
      CmykToRgb(cmykRow, out.RowFor(first), s.cinfo.output_width, s.inverted);
    } else {
      const int count = std::min(kRowsPerCall, out.BandEnd() - first);
      for (int i = 0; i < count; ++i) {
        rows[i] = out.RowFor(first + i);
      }
      if (jpeg_read_scanlines(&s.cinfo, rows, static_cast<JDIMENSION>(count)) == 0) {
        return false;
      }
    }
    out.Done(static_cast<int>(s.cinfo.output_scanline));
    if (colours != nullptr) {
      colours->Written(static_cast<int>(s.cinfo.output_scanline));
    }
  }
  return true;
}

// Finishes decompression; an error met reading what follows the last row is ignored,
// the picture being complete.
void Finish(Session& s) {
  if (setjmp(s.jump) != 0) {
    return;
  }
  jpeg_finish_decompress(&s.cinfo);
}

// Destroys the decompressor on every path; the session lives in the caller's frame,
// which no jump ever leaves.
struct SessionGuard {
  Session& s;
  ~SessionGuard() { jpeg_destroy_decompress(&s.cinfo); }
};

[[noreturn]] void Fail(const char* why) {
  throw Exception(std::string("JPEG image is not valid (") + why + ")");
}

// Fails, saying why, unless the header was read and decompression started.
void FailUnlessStarted(const Session& s, Phase phase) {
  switch (phase) {
    case Phase::Ok:
      return;
    case Phase::TooManyPixels:
      Fail("too many pixels");
    case Phase::Failed:
      Fail(s.cancelled ? "cancelled" : s.tooManyScans ? "too many scans" : "unreadable header");
  }
}

}  // namespace

namespace {

// The outcome of reading a started session's rows.
enum class Rows { Complete, Damaged, Cancelled, NoMemory };

// Reads the rows of a started session into `image`, a new upright image. Rows the decoder could not
// reach are grey, as it gives missing data. The colours are converted with `colour`: while the
// decoder goes on for rows that are not turned, after the last row otherwise.
Rows ReadPicture(Session& s, QImage& image, const SrgbConversion& colour) {
  const auto width = static_cast<int>(s.cinfo.output_width);
  const auto height = static_cast<int>(s.cinfo.output_height);
  const QSize upright = UprightSize(QSize(width, height), s.orientation);
  image = NewPictureImage(upright.width(), upright.height());
  if (image.isNull()) {
    return Rows::NoMemory;
  }
  std::unique_ptr<JSAMPLE[]> cmykRow;
  if (s.cmyk) {
    cmykRow = std::make_unique_for_overwrite<JSAMPLE[]>(std::size_t{4} * width);
  }
  // Turned pictures go through bands; one of more than a band is placed on a second
  // thread while the decoder fills the next band.
  const std::size_t bandBytes = UprightWriter::BandBytes(width, s.orientation);
  const bool overlap = bandBytes > 0 && height > UprightWriter::kBandRows;
  std::unique_ptr<std::uint8_t[]> bands;
  std::unique_ptr<BandTurner> turner;
  if (bandBytes > 0) {
    bands = std::make_unique_for_overwrite<std::uint8_t[]>(bandBytes * (overlap ? 2 : 1));
  }
  if (overlap) {
    turner = std::make_unique<BandTurner>();
  }

  UprightWriter out(s.orientation, width, height, image.bits(), image.bytesPerLine(), bands.get(),
                    overlap ? bands.get() + bandBytes : nullptr, turner.get());
  const bool trailing = s.orientation == Orientation::AsStored && colour.Active();
  TrailingConversion colours(colour, image);
  Rows result = Rows::Complete;
  if (ReadRows(s, out, cmykRow.get(), trailing ? &colours : nullptr)) {
    Finish(s);
  } else if (s.cancelled) {
    result = Rows::Cancelled;
  } else {
    out.FillRest(128);
    result = Rows::Damaged;
  }
  out.Finish();
  // A cancelled picture is let go: only the runs already handed on are waited for.
  if (result != Rows::Cancelled) {
    if (trailing) {
      colours.Finish();
    } else {
      colour.ConvertImage(image);
    }
  }
  return result;
}

// The thumbnail of the first Exif block among the saved APP1 markers; it points
// into libjpeg's copy of the marker, which lives as long as the session.
std::span<const std::uint8_t> ThumbnailOf(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    const std::span<const std::uint8_t> data(m->data, m->data_length);
    if (m->marker == JPEG_APP0 + 1 && IsExifBlock(data)) {
      return FindExifThumbnail(data);
    }
  }
  return {};
}

// Decodes an Exif thumbnail for a preview of `coverPx`, turned by the main picture's
// `orientation`, into `image`. False, with nothing said, when it is not a JPEG file
// the decoder reads whole without a warning, or its longer side falls short of
// coverPx; the caller then
// decodes the main picture. A cancel is reported through `cancelled`.
bool DecodeThumbnail(std::span<const std::uint8_t> thumbnail, Orientation orientation, int coverPx,
                     const DecodeLimits& limits, const SrgbConversion& colour, QImage& image,
                     bool& cancelled) {
  if (thumbnail.empty()) {
    return false;
  }
  auto session = std::make_unique<Session>();
  Session& s = *session;
  SessionGuard guard{s};
  if (ReadHeader(s, thumbnail.data(), thumbnail.size(), limits, &orientation) != Phase::Ok ||
      StartDecompress(s, coverPx, true) != Phase::Ok) {
    cancelled = s.cancelled;
    return false;
  }
  const Rows rows = ReadPicture(s, image, colour);
  cancelled = rows == Rows::Cancelled;
  // A thumbnail the decoder had to patch up (data cut short or corrupt) is not shown.
  return rows == Rows::Complete && s.err.num_warnings == 0;
}

// Where a decode takes its pixels from.
enum class Source {
  Picture,             // the main picture
  ThumbnailOrPicture,  // an Exif thumbnail that covers coverPx, else the main picture
  ThumbnailOnly,       // an Exif thumbnail that covers coverPx, else nothing
};

// Decodes at the scale ChooseScale picks for `coverPx`, upright, from `source`. The
// main picture's header gives the full size whichever is decoded. ThumbnailOnly gives no image, and
// throws nothing, when the header cannot be read whole without a warning or there is no thumbnail
// that covers coverPx.
JpegPreview Decode(std::span<const std::uint8_t> file, const DecodeLimits& limits, int coverPx,
                   Source source) {
  if (file.empty()) {
    if (source == Source::ThumbnailOnly) {
      return {};
    }
    Fail("empty file");
  }
  auto session = std::make_unique<Session>();
  Session& s = *session;
  SessionGuard guard{s};

  Phase phase = ReadHeader(s, file.data(), file.size(), limits, nullptr);
  JpegPreview result;
  if (source == Source::ThumbnailOnly && (phase != Phase::Ok || s.err.num_warnings != 0)) {
    // Cut short before its first scan (the start of a file, say), or damaged.
    return {};
  }
  const SrgbConversion colour(phase == Phase::Ok ? IccProfileOf(s.cinfo)
                                                 : std::vector<std::uint8_t>());
  if (phase == Phase::Ok) {
    result.fullSize = UprightSize(
        QSize(static_cast<int>(s.fullWidth), static_cast<int>(s.fullHeight)), s.orientation);
    if (source != Source::Picture) {
      bool cancelled = false;
      if (DecodeThumbnail(ThumbnailOf(s.cinfo), s.orientation, coverPx, limits, colour,
                          result.image, cancelled)) {
        return result;
      }
      if (cancelled) {
        Fail("cancelled");
      }
      if (source == Source::ThumbnailOnly) {
        return {};
      }
    }
    phase = StartDecompress(s, coverPx, false);
  }
  FailUnlessStarted(s, phase);

  switch (ReadPicture(s, result.image, colour)) {
    case Rows::Complete:
    case Rows::Damaged:
      break;
    case Rows::Cancelled:
      Fail("cancelled");
    case Rows::NoMemory:
      Fail("not enough memory");
  }
  return result;
}

}  // namespace

namespace {

// The stored rows of a started session, decoded into `batch` and given to `rows`
// in runs of wanted rows; runs of unwanted rows are skipped in the decoder.
// `columns` is the part of each decoded row handed on: its first column, as the
// decoder counts them, is `offset`. CMYK rows, and rows whose colours the file's
// profile converts (`colour`), are converted through `rgb`.
// Returns false when the decoder stopped early; the rows before output_scanline
// have then been given.
bool GiveRows(Session& s, PictureRows& rows, JSAMPLE* batch, std::size_t batchStride,
              std::uint8_t* rgb, std::ptrdiff_t offset, JDIMENSION count,
              const SrgbConversion& colour) {
  if (setjmp(s.jump) != 0) {
    return false;
  }
  constexpr int kRowsPerCall = 16;
  JSAMPROW pointers[kRowsPerCall];
  const auto height = static_cast<int>(s.cinfo.output_height);
  while (s.cinfo.output_scanline < s.cinfo.output_height) {
    const auto first = static_cast<int>(s.cinfo.output_scanline);
    int run = 0;
    if (!rows.Wants(first)) {
      while (first + run < height && !rows.Wants(first + run)) {
        ++run;
      }
      // The decoder passes over rows correctly only from the start of a row group
      // (the rows upsampled together from one row of the colours): with no
      // neighbouring rows to upsample from, a pass that starts inside one gives
      // rows from before it afterwards. The rows up to the group's end are read.
      const int group = s.cinfo.max_v_samp_factor;
      const int lead = std::min(run, (group - first % group) % group);
      for (int i = 0; i < lead; ++i) {
        JSAMPROW discarded = batch;
        if (jpeg_read_scanlines(&s.cinfo, &discarded, 1) != 1) {
          return false;
        }
      }
      const auto rest = static_cast<JDIMENSION>(run - lead);
      if (rest > 0 && jpeg_skip_scanlines(&s.cinfo, rest) != rest) {
        return false;
      }
      continue;
    }
    while (run < kRowsPerCall && first + run < height && rows.Wants(first + run)) {
      pointers[run] = batch + static_cast<std::size_t>(run) * batchStride;
      ++run;
    }
    const JDIMENSION read = jpeg_read_scanlines(&s.cinfo, pointers, static_cast<JDIMENSION>(run));
    if (read == 0) {
      return false;
    }
    for (JDIMENSION i = 0; i < read; ++i) {
      JSAMPLE* row = pointers[i];
      std::uint8_t* given = row + 3 * offset;
      if (s.cmyk) {
        CmykToRgb(row + 4 * offset, rgb, count, s.inverted);
        given = rgb;
      }
      // The batch is this reader's own: its rows are converted where they lie, and
      // only in the columns read (a picture sampled down uses a fraction of each).
      if (colour.Active()) {
        colour.ConvertColumns(given, rows.Columns().first, static_cast<int>(count),
                              rows.ColumnsRead());
      }
      rows.Row(first + static_cast<int>(i), given);
    }
  }
  return true;
}

// Limits decoding to the stored columns [first, first + count): the decoder widens
// the range to whole blocks, and blocks more on each side keep the edges as in a
// full decode: the upsampling of the colours reads one sample beyond, and the
// smoothing of a progressive file whose last scans are missing reads two blocks of
// each component on either side. Gives the first column decoded. False when the
// decoder refused.
bool CropColumns(Session& s, int first, int count, JDIMENSION& decodedFirst) {
  if (setjmp(s.jump) != 0) {
    return false;
  }
  const auto margin = static_cast<JDIMENSION>(3 * s.cinfo.max_h_samp_factor * DCTSIZE);
  const auto wantedFirst = static_cast<JDIMENSION>(first);
  const JDIMENSION wantedEnd = wantedFirst + static_cast<JDIMENSION>(count);
  JDIMENSION x = wantedFirst > margin ? wantedFirst - margin : 0;
  JDIMENSION end = std::min(s.cinfo.output_width, wantedEnd + margin);
  if (x == 0 && end == s.cinfo.output_width) {
    decodedFirst = 0;
    return true;
  }
  JDIMENSION width = end - x;
  jpeg_crop_scanline(&s.cinfo, &x, &width);
  decodedFirst = x;
  return true;
}

}  // namespace

void DecodeJpegRows(std::span<const std::uint8_t> file, PictureRows& rows,
                    const DecodeLimits& limits) {
  if (file.empty()) {
    Fail("empty file");
  }
  auto session = std::make_unique<Session>();
  Session& s = *session;
  SessionGuard guard{s};
  Phase phase = ReadHeader(s, file.data(), file.size(), limits, nullptr);
  if (phase == Phase::Ok) {
    phase = StartDecompress(s, 0, false);
  }
  FailUnlessStarted(s, phase);
  rows.Begin(QSize(static_cast<int>(s.fullWidth), static_cast<int>(s.fullHeight)), s.orientation);
  const ColumnSpan columns = rows.Columns();
  if (columns.count <= 0) {
    rows.End(128);
    return;
  }
  JDIMENSION decodedFirst = 0;
  if (!CropColumns(s, columns.first, columns.count, decodedFirst)) {
    Fail(s.cancelled ? "cancelled" : "unreadable picture");
  }
  const int components = s.cmyk ? 4 : 3;
  const std::size_t batchStride = std::size_t{s.cinfo.output_width} * components;
  auto batch = std::make_unique_for_overwrite<JSAMPLE[]>(batchStride * 16);
  // The conversion holds a Little CMS transform: it is made here, outside the
  // decoder's error jumps, and only read inside them.
  const SrgbConversion colour(IccProfileOf(s.cinfo));
  std::unique_ptr<std::uint8_t[]> rgb;
  if (s.cmyk || colour.Active()) {
    rgb = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{3} *
                                                         static_cast<std::size_t>(columns.count));
  }
  const std::ptrdiff_t offset = columns.first - static_cast<std::ptrdiff_t>(decodedFirst);
  if (GiveRows(s, rows, batch.get(), batchStride, rgb.get(), offset,
               static_cast<JDIMENSION>(columns.count), colour)) {
    Finish(s);
  } else if (s.cancelled) {
    Fail("cancelled");
  }
  rows.End(128);
}

QImage DecodeJpeg(std::span<const std::uint8_t> file, const DecodeLimits& limits) {
  return Decode(file, limits, 0, Source::Picture).image;
}

JpegPreview DecodeJpegPreview(std::span<const std::uint8_t> file, int coverPx,
                              const DecodeLimits& limits) {
  return Decode(file, limits, coverPx, coverPx > 0 ? Source::ThumbnailOrPicture : Source::Picture);
}

std::optional<JpegPreview> DecodeJpegThumbnail(std::span<const std::uint8_t> head, int coverPx,
                                               const DecodeLimits& limits) {
  if (coverPx <= 0) {
    return std::nullopt;
  }
  JpegPreview preview = Decode(head, limits, coverPx, Source::ThumbnailOnly);
  if (preview.image.isNull()) {
    return std::nullopt;
  }
  return preview;
}

}  // namespace orvalo
