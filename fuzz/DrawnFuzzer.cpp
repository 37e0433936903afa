// Differential fuzzing of the readers' passing over rows and columns: a picture
// decoded through the drawn sampler, which asks only for the rows and columns its
// boxes use, must give the same samples, pixel for pixel, as the same boxes sampled
// from the whole picture decoded with every row and column.
//
// The first byte's low bit chooses the input's kind:
//  - 0: the bytes describe a JPEG file, made here with libjpeg's compressor: its
//    size (1 to 64 columns, 1 to 128 rows), colour kind, sampling factors of each
//    component, progressive or not, arithmetic coding, restart markers, quality and
//    pixels. The whole picture is libjpeg's own jpeg_read_scanlines decode.
//  - 1: the bytes after the boxes are a picture file of any kind read; the whole
//    picture is that reader's decode with every row and column wanted (HEIF
//    files: whether they load, not their pixels; see FuzzFile).
// The bytes after the first describe the screen and up to three boxes on it:
// stretched or not, at the picture's own size centred or anywhere, cut or not.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs/Exception.h"
#include "platform/fs/FileBytes.h"
#include "platform/picture/BmpReader.h"
#include "platform/picture/DrawnSample.h"
#include "platform/picture/JpegReader.h"
#include "platform/picture/Jpeglib.h"
#include "platform/picture/PictureFormat.h"

namespace {

using orvalo::BoxDrawn;
using orvalo::DrawnBox;
using orvalo::DrawnSampler;

// Small enough that each run stays quick; the checks are the same at any limit.
constexpr orvalo::DecodeLimits kLimits{std::int64_t{1} << 20, 100};
// What transparent pixels are composed over, in both decodes.
constexpr QRgb kBackground = 0xFF336699;

// The input's bytes in order; 0 once they run out.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Take() { return at_ < size_ ? data_[at_++] : 0; }
  const std::uint8_t* Rest() const { return data_ + at_; }
  std::size_t RestSize() const { return size_ - at_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

[[noreturn]] void Differ(const char* what) {
  std::fprintf(stderr, "drawn fuzzer: %s\n", what);
  std::abort();
}

// One box as the input describes it; `centred` boxes take the picture's upright
// size, centred on the screen, as the own-size modes place them.
struct BoxChoice {
  QRect bounds;
  QRect clip;
  bool stretch = false;
  bool centred = false;
};

DrawnSampler::Layout ReadLayout(Input& in) {
  const QRect screen(0, 0, 1 + in.Take() % 64, 1 + in.Take() % 48);
  const int count = 1 + in.Take() % 3;
  std::vector<BoxChoice> boxes;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t kind = in.Take();
    BoxChoice box;
    box.stretch = (kind & 1) != 0;
    box.centred = (kind & 2) != 0;
    box.bounds = QRect(static_cast<int>(in.Take() % 80) - 16, static_cast<int>(in.Take() % 64) - 16,
                       in.Take() % 90, in.Take() % 70);
    box.clip = screen;
    if ((kind & 4) != 0) {
      box.clip = QRect(in.Take() % 32, in.Take() % 24, in.Take() % 48, in.Take() % 40) & screen;
    }
    boxes.push_back(box);
  }
  return [boxes](QSize upright) {
    std::vector<DrawnBox> drawn;
    for (const BoxChoice& box : boxes) {
      QRect bounds = box.bounds;
      if (box.centred) {
        bounds = QRect(QPoint((box.clip.width() - upright.width()) / 2,
                              (box.clip.height() - upright.height()) / 2),
                       upright);
      }
      drawn.push_back({bounds, box.clip, box.stretch});
    }
    return drawn;
  };
}

struct ErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void JumpOut(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorJump*>(cinfo->err)->jump, 1);
}

void Silent(j_common_ptr, int) {}

// What the input asks of the JPEG file it describes.
struct JpegChoice {
  int width = 1;
  int height = 1;
  int components = 3;
  J_COLOR_SPACE space = JCS_YCbCr;
  int h[3] = {1, 1, 1};
  int v[3] = {1, 1, 1};
  bool progressive = false;
  bool arithmetic = false;
  bool optimize = false;
  int restartRows = 0;
  int restartMcus = 0;
  int quality = 75;
};

// A factor of `max` (1 to 4) that `choice` picks: each component's factor divides
// the largest, as libjpeg's integral upsampling needs.
int FactorOf(int max, std::uint8_t choice) {
  static constexpr int kFactors[5][3] = {{1, 1, 1}, {1, 1, 1}, {1, 2, 2}, {1, 3, 3}, {1, 2, 4}};
  return kFactors[max][choice % 3];
}

JpegChoice ReadJpegChoice(Input& in) {
  JpegChoice c;
  c.width = 1 + in.Take() % 64;
  c.height = 1 + in.Take() % 128;
  const std::uint8_t flags = in.Take();
  c.progressive = (flags & 1) != 0;
  c.arithmetic = (flags & 2) != 0;
  c.optimize = (flags & 4) != 0;
  switch ((flags >> 3) & 3) {
    case 1:
      c.components = 1;
      c.space = JCS_GRAYSCALE;
      break;
    case 2:
      c.space = JCS_RGB;
      break;
    default:
      break;
  }
  const std::uint8_t restart = in.Take();
  if ((restart & 0x80) != 0) {
    c.restartMcus = 1 + restart % 8;
  } else {
    c.restartRows = restart % 3;
  }
  c.quality = 30 + in.Take() % 71;
  const int maxH = 1 + in.Take() % 4;
  const int maxV = 1 + in.Take() % 4;
  int blocks = 0;
  for (int i = 0; i < c.components; ++i) {
    c.h[i] = i == 0 ? maxH : FactorOf(maxH, in.Take());
    c.v[i] = i == 0 ? maxV : FactorOf(maxV, in.Take());
    blocks += c.h[i] * c.v[i];
  }
  // libjpeg allows at most ten blocks in an MCU.
  if (c.components > 1 && blocks > 10) {
    c.h[1] = c.v[1] = c.h[2] = c.v[2] = 1;
    if (maxH * maxV > 8) {
      c.v[0] = 2;
    }
  }
  return c;
}

// Encodes `pixels` (3 bytes a pixel, c.width x c.height) as `c` says into `out`,
// which receives a buffer the caller frees. False when libjpeg refuses.
bool Encode(const JpegChoice& c, const std::uint8_t* pixels, unsigned char** out,
            unsigned long* outSize) {
  jpeg_compress_struct cinfo{};
  ErrorJump error{};
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JumpOut;
  error.manager.emit_message = Silent;
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, out, outSize);
  cinfo.image_width = static_cast<JDIMENSION>(c.width);
  cinfo.image_height = static_cast<JDIMENSION>(c.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, c.space);
  jpeg_set_quality(&cinfo, c.quality, TRUE);
  for (int i = 0; i < c.components; ++i) {
    cinfo.comp_info[i].h_samp_factor = c.h[i];
    cinfo.comp_info[i].v_samp_factor = c.v[i];
  }
  cinfo.arith_code = c.arithmetic ? TRUE : FALSE;
  cinfo.optimize_coding = c.optimize && !c.arithmetic ? TRUE : FALSE;
  cinfo.restart_in_rows = c.restartRows;
  cinfo.restart_interval = static_cast<unsigned>(c.restartMcus);
  if (c.progressive) {
    jpeg_simple_progression(&cinfo);
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    auto* row = const_cast<JSAMPLE*>(pixels + std::size_t{3} * c.width * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// libjpeg's decode of the whole file, every row read with jpeg_read_scanlines, into
// `image` (QImage::Format_RGB888, already of the file's size).
bool DecodeWhole(const std::vector<std::uint8_t>& file, QImage& image) {
  jpeg_decompress_struct cinfo{};
  ErrorJump error{};
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JumpOut;
  error.manager.emit_message = Silent;
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), file.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = image.scanLine(static_cast<int>(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Every stored row of a picture as a reader gives them when all are wanted.
class WholeRows final : public orvalo::PictureRows {
 public:
  QRgb Background() const override { return kBackground; }
  void Begin(QSize stored, orvalo::Orientation turn) override {
    image = QImage(stored, QImage::Format_RGB888);
    given.assign(static_cast<std::size_t>(stored.height()), false);
    orientation = turn;
  }
  bool Wants(int) const override { return true; }
  orvalo::ColumnSpan Columns() const override { return {0, image.width()}; }
  void Row(int y, const std::uint8_t* pixels) override {
    std::copy_n(pixels, std::size_t{3} * image.width(), image.scanLine(y));
    given[static_cast<std::size_t>(y)] = true;
  }
  void End(std::uint8_t grey) override {
    for (int y = 0; y < image.height(); ++y) {
      if (!given[static_cast<std::size_t>(y)]) {
        std::fill_n(image.scanLine(y), std::size_t{3} * image.width(), grey);
      }
    }
  }

  QImage image;
  std::vector<bool> given;
  orvalo::Orientation orientation = orvalo::Orientation::AsStored;
};

// Gives the stored rows of `whole` to `rows` as a reader would, with its turn.
void Feed(const WholeRows& whole, orvalo::PictureRows& rows) {
  rows.Begin(whole.image.size(), whole.orientation);
  const orvalo::ColumnSpan columns = rows.Columns();
  if (columns.count > 0) {
    for (int y = 0; y < whole.image.height(); ++y) {
      if (rows.Wants(y)) {
        rows.Row(y, whole.image.constScanLine(y) + std::ptrdiff_t{3} * columns.first);
      }
    }
  }
  rows.End(128);
}

void Compare(std::vector<BoxDrawn> sampled, std::vector<BoxDrawn> whole) {
  if (sampled.size() != whole.size()) {
    Differ("the number of boxes differs");
  }
  for (std::size_t i = 0; i < sampled.size(); ++i) {
    const orvalo::DrawnImage& a = sampled[i].image;
    const orvalo::DrawnImage& b = whole[i].image;
    if (a.image.isNull() != b.image.isNull() || a.at != b.at || a.image.size() != b.image.size()) {
      Differ("a box's place or size differs");
    }
    for (int y = 0; y < a.image.height(); ++y) {
      for (int x = 0; x < a.image.width(); ++x) {
        if (a.image.pixel(x, y) != b.image.pixel(x, y)) {
          std::fprintf(stderr, "box %zu, pixel %d, %d: %08x against %08x\n", i, x, y,
                       a.image.pixel(x, y), b.image.pixel(x, y));
          Differ("a sampled pixel differs from the whole decode's");
        }
      }
    }
  }
}

void FuzzMadeJpeg(Input& in, const DrawnSampler::Layout& layout) {
  const JpegChoice choice = ReadJpegChoice(in);
  std::vector<std::uint8_t> pixels(std::size_t{3} * choice.width * choice.height);
  const std::uint8_t* rest = in.Rest();
  const std::size_t restSize = in.RestSize();
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = restSize > 0 ? rest[i % restSize] : static_cast<std::uint8_t>(i * 37);
  }
  unsigned char* encoded = nullptr;
  unsigned long encodedSize = 0;
  const bool made = Encode(choice, pixels.data(), &encoded, &encodedSize);
  const std::vector<std::uint8_t> file(encoded, encoded + (made ? encodedSize : 0));
  std::free(encoded);
  if (!made) {
    return;
  }
  WholeRows whole;
  whole.Begin(QSize(choice.width, choice.height), orvalo::Orientation::AsStored);
  if (!DecodeWhole(file, whole.image)) {
    Differ("libjpeg does not decode the file it made");
  }
  orvalo::SampleMemory memory;
  DrawnSampler sampled(layout, memory, kBackground);
  try {
    orvalo::DecodeJpegRows(file, sampled, kLimits);
  } catch (const orvalo::Exception&) {
    Differ("a file libjpeg made and decodes fails to load");
  }
  DrawnSampler reference(layout, memory, kBackground);
  Feed(whole, reference);
  Compare(sampled.TakeDrawn(), reference.TakeDrawn());
}

// Reads a bitmap file's rows through the reader that reads from an open file.
void ReadBmpRowsFrom(std::span<const std::uint8_t> bytes, orvalo::PictureRows& rows) {
  const int fd = memfd_create("fuzz.bmp", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  if (!bytes.empty() &&
      write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::abort();
  }
  try {
    orvalo::PictureFile file("/proc/self/fd/" + std::to_string(fd));
    orvalo::ReadBmpRows(file, rows, kLimits);
  } catch (...) {
    close(fd);
    throw;
  }
  close(fd);
}

// Reads `bytes` into `rows` with the reader of their kind, sampling or whole.
void ReadFile(orvalo::PictureFormat format, std::span<const std::uint8_t> bytes,
              orvalo::PictureRows& rows) {
  switch (format) {
    case orvalo::PictureFormat::Jpeg:
      orvalo::DecodeJpegRows(bytes, rows, kLimits);
      break;
    case orvalo::PictureFormat::Bmp:
      ReadBmpRowsFrom(bytes, rows);
      break;
    default:
      orvalo::ReadPictureRows(format, bytes, rows, kLimits);
      break;
  }
}

void FuzzFile(Input& in, const DrawnSampler::Layout& layout) {
  const std::span<const std::uint8_t> bytes(in.Rest(), in.RestSize());
  const orvalo::PictureFormat format =
      orvalo::FormatOfContent(bytes.first(std::min(bytes.size(), orvalo::kFormatHeadBytes)));
  if (format == orvalo::PictureFormat::Unknown) {
    return;
  }
  WholeRows whole;
  bool wholeRead = true;
  try {
    ReadFile(format, bytes, whole);
  } catch (const orvalo::Exception&) {
    wholeRead = false;
  }
  orvalo::SampleMemory memory;
  DrawnSampler sampled(layout, memory, kBackground);
  bool sampledRead = true;
  try {
    ReadFile(format, bytes, sampled);
  } catch (const orvalo::Exception&) {
    sampledRead = false;
  }
  // A reader may pass over damage in rows or columns no box uses, so a file that
  // fails whole may load sampled; never the other way round.
  if (!wholeRead) {
    return;
  }
  if (!sampledRead) {
    Differ("a file that loads whole fails sampled");
  }
  // libheif leaves the parts of a damaged picture that its decoder did not reach as
  // its memory held them, differently from one decode to the next: HEIF files are
  // held to loading as they load whole, their pixels to the tests' grids.
  if (format == orvalo::PictureFormat::Heif) {
    return;
  }
  DrawnSampler reference(layout, memory, kBackground);
  Feed(whole, reference);
  Compare(sampled.TakeDrawn(), reference.TakeDrawn());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const bool file = (in.Take() & 1) != 0;
  const DrawnSampler::Layout layout = ReadLayout(in);
  if (file) {
    FuzzFile(in, layout);
  } else {
    FuzzMadeJpeg(in, layout);
  }
  return 0;
}
