#include "platform/picture/JpegReader.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/app/Exception.h"
#include "platform/picture/Jpeglib.h"
#include "platform/picture/PictureImage.h"

namespace orvalo {
namespace {

// libjpeg reports a fatal error through error_exit, which must not return: ours jumps
// back to the setjmp of the phase that called the library. Warnings and messages are
// dropped. The phases below are plain functions whose frames hold nothing with a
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
};

Session* SessionOf(j_common_ptr cinfo) {
  // The decompressor is the first member of its session.
  return reinterpret_cast<Session*>(cinfo);
}

void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(SessionOf(cinfo)->jump, 1);
}
void EmitMessage(j_common_ptr, int) {}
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

// Creates the decompressor, reads the header and starts decompression (which reads
// every scan of a progressive file). Nothing is allocated for the picture yet.
Phase Start(Session& s, const std::uint8_t* data, std::size_t size, const DecodeLimits& limits) {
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
  // A progressive picture keeps all its coefficients while its scans are read: up to
  // 8 bytes a pixel (four full-size components). Beyond that the library fails rather
  // than allocate, so a small file cannot claim more memory than its pixels allow.
  s.cinfo.mem->max_memory_to_use = static_cast<long>(
      std::min<std::int64_t>(kMaxJpegBytesPerPixel * limits.maxPixels + kJpegWorkBytes, LONG_MAX));
  s.progress.progress_monitor = ProgressMonitor;
  s.cinfo.progress = &s.progress;
  jpeg_mem_src(&s.cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&s.cinfo, TRUE) != JPEG_HEADER_OK) {
    return Phase::Failed;
  }

  s.cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
  s.inverted = s.cmyk && s.cinfo.saw_Adobe_marker;
  s.cinfo.out_color_space = s.cmyk ? JCS_CMYK : JCS_RGB;
  s.cinfo.scale_num = 1;
  s.cinfo.scale_denom = 1;
  s.cinfo.quantize_colors = FALSE;
  jpeg_calc_output_dimensions(&s.cinfo);
  const std::int64_t pixels =
      std::int64_t{s.cinfo.output_width} * std::int64_t{s.cinfo.output_height};
  if (pixels > limits.maxPixels) {
    return Phase::TooManyPixels;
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

// Reads the rows straight into the image's rows (CMYK through `cmykRow`, one row of
// 4-byte samples). Returns false when the decoder stopped early; output_scanline then
// tells how many rows are complete.
bool ReadRows(Session& s, std::uint8_t* bits, qsizetype bytesPerLine, JSAMPLE* cmykRow) {
  if (setjmp(s.jump) != 0) {
    return false;
  }
  constexpr int kRowsPerCall = 16;
  JSAMPROW rows[kRowsPerCall];
  while (s.cinfo.output_scanline < s.cinfo.output_height) {
    const JDIMENSION first = s.cinfo.output_scanline;
    if (s.cmyk) {
      rows[0] = cmykRow;
      if (jpeg_read_scanlines(&s.cinfo, rows, 1) != 1) {
        return false;
      }
      CmykToRgb(cmykRow, bits + first * bytesPerLine, s.cinfo.output_width, s.inverted);
    } else {
      const JDIMENSION left = s.cinfo.output_height - first;
      const int count = left < kRowsPerCall ? static_cast<int>(left) : kRowsPerCall;
      for (int i = 0; i < count; ++i) {
        rows[i] = bits + (first + i) * bytesPerLine;
      }
      if (jpeg_read_scanlines(&s.cinfo, rows, count) == 0) {
        return false;
      }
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

}  // namespace

QImage DecodeJpeg(std::span<const std::uint8_t> file, const DecodeLimits& limits, QImage reuse) {
  if (file.empty()) {
    Fail("empty file");
  }
  auto session = std::make_unique<Session>();
  Session& s = *session;
  SessionGuard guard{s};

  switch (Start(s, file.data(), file.size(), limits)) {
    case Phase::Ok:
      break;
    case Phase::TooManyPixels:
      Fail("too many pixels");
    case Phase::Failed:
      Fail(s.cancelled ? "cancelled" : s.tooManyScans ? "too many scans" : "unreadable header");
  }

  const auto width = static_cast<int>(s.cinfo.output_width);
  const auto height = static_cast<int>(s.cinfo.output_height);
  QImage image = NewPictureImage(width, height, std::move(reuse));
  if (image.isNull()) {
    Fail("not enough memory");
  }
  std::unique_ptr<JSAMPLE[]> cmykRow;
  if (s.cmyk) {
    cmykRow = std::make_unique_for_overwrite<JSAMPLE[]>(std::size_t{4} * width);
  }

  std::uint8_t* const bits = image.bits();
  const qsizetype bytesPerLine = image.bytesPerLine();
  if (ReadRows(s, bits, bytesPerLine, cmykRow.get())) {
    Finish(s);
  } else if (s.cancelled) {
    Fail("cancelled");
  } else {
    // What the decoder could not reach is grey, as it gives missing data.
    for (int y = static_cast<int>(s.cinfo.output_scanline); y < height; ++y) {
      std::memset(bits + y * bytesPerLine, 128, std::size_t{3} * width);
    }
  }
  return image;
}

}  // namespace orvalo
