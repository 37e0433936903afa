/*
 * Builds picture files in memory for tests: BMP and TIFF/Exif data byte by byte, JPEG, GIF, WebP,
 * HEIF and ICC data through their libraries or by wrapping those libraries' output in hand-made
 * containers. Small appenders write integers in a fixed byte order into a growing byte vector, and
 * the larger builders compose such vectors from the inside out, since a container's size field can
 * be written only once its contents are known. Some functions take a finished file and return a
 * copy with one more segment or chunk spliced in. Many fields are written as the caller gives
 * them, so a header can be made to disagree with the data behind it. The functions share no state,
 * and the generated pictures depend only on their arguments.
 */
#include "tests/picture/PictureFixtures.h"

#include <gif_lib.h>
#include <libheif/heif.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/picture/Jpeglib.h"
#include "tests/support/Sanitizers.h"

namespace orvalo::test {

// One test after the write covers a failed open as well, because a stream that did not open stays
// in its failed state and ignores the write.
void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

// A file that cannot be opened gives an empty result and no exception, so a caller cannot tell it
// from an empty file.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The braces group the command, so the redirection silences each part of a compound command such
// as "a && b" and not just its last part. The result is true only for exit status 0.
bool Shell(const std::string& command) {
  return std::system(("{ " + command + "; } >/dev/null 2>&1").c_str()) == 0;
}

// Least significant byte first, as BMP needs: 0x1234 becomes 34 12.
void Put16(Bytes& out, std::uint16_t value) {
  out.push_back(value & 0xFF);
  out.push_back(value >> 8);
}

void Put32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back((value >> (8 * i)) & 0xFF);
}

// Overwrites four bytes in place, least significant first, and does not grow the vector. at()
// throws std::out_of_range when the field reaches past the end, though bytes before that point are
// changed by then.
void Poke32(Bytes& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.at(at + i) = (value >> (8 * i)) & 0xFF;
}

// The parts are built separately because the file header comes first but needs their sizes: info
// is the header without its own 4-byte size field, after holds masks and palette, and pixels
// follow unchanged. Fields are not checked against each other, which lets a test state a wrong
// depth, colour count or offset.
Bytes BmpFile::Build() const {
  Bytes info;
  // The 12-byte header has 16-bit dimensions and stops after the bit depth; the longer ones have
  // 32-bit dimensions.
  if (headerBytes == 12) {
    Put16(info, static_cast<std::uint16_t>(width));
    Put16(info, static_cast<std::uint16_t>(height));
    Put16(info, planes);
    Put16(info, bitsPerPixel);
  } else {
    Put32(info, static_cast<std::uint32_t>(width));
    // A negative height keeps its two's complement bits, which BMP reads as rows stored from the
    // top down.
    Put32(info, static_cast<std::uint32_t>(height));
    Put16(info, planes);
    Put16(info, bitsPerPixel);
    Put32(info, compression);
    Put32(info, static_cast<std::uint32_t>(pixels.size()));
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, colorsUsed);
    Put32(info, 0);
    // From 52 bytes on, the colour masks are part of the header itself. With a 40-byte header they
    // can only come behind it, which writeMasksAfterHeader does.
    if (headerBytes >= 52) {
      for (std::uint32_t m : masks) Put32(info, m);
    }
    // Further fields (alpha mask, colour space, gamma, intent, profile) stay zero.
    while (info.size() + 4 < headerBytes) info.push_back(0);
  }

  Bytes after;
  if (writeMasksAfterHeader) {
    for (std::uint32_t m : masks) Put32(after, m);
  }
  // The lowest byte goes first, so a colour written 0xRRGGBB is stored as blue, green, red. A
  // fourth, zero byte follows except with the 12-byte header, whose palette entries are three
  // bytes long.
  for (std::uint32_t c : palette) {
    after.push_back(c & 0xFF);
    after.push_back((c >> 8) & 0xFF);
    after.push_back((c >> 16) & 0xFF);
    if (headerBytes != 12) after.push_back(0);
  }

  // Where the pixels really start, 14 being the file header's length. A 40-byte header with a
  // two-colour palette gives 14 + 40 + 8 = 62.
  const std::uint32_t offset = 14 + headerBytes + static_cast<std::uint32_t>(after.size());
  Bytes out = {'B', 'M'};
  Put32(out, offset + static_cast<std::uint32_t>(pixels.size()));
  Put32(out, 0);
  // A non-zero pixelOffset changes only the stated offset. The pixels stay where they are, and the
  // file size above still counts from the real offset.
  Put32(out, pixelOffset != 0 ? pixelOffset : offset);
  Put32(out, headerBytes);
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), after.begin(), after.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

// Lays rows out as BMP stores them, in the order given. Values of 8 bits or more go low byte
// first; smaller ones are packed with the leftmost pixel in the high bits. Each row is then filled
// with zeros to a multiple of 4 bytes: the 4-bit values 1, 2, 3 give 12 30 00 00.
Bytes PackRows(const std::vector<std::vector<std::uint32_t>>& rows, int bits) {
  Bytes out;
  for (const auto& row : rows) {
    const std::size_t start = out.size();
    if (bits >= 8) {
      for (std::uint32_t v : row) {
        for (int i = 0; i < bits / 8; ++i) out.push_back((v >> (8 * i)) & 0xFF);
      }
    } else {
      std::uint8_t current = 0;
      int used = 0;
      for (std::uint32_t v : row) {
        // The value must fit in the given bits, or it would run into the pixel to its left. The
        // byte is flushed at exactly 8 used bits, so the depth has to divide 8.
        current = static_cast<std::uint8_t>(current | (v << (8 - bits - used)));
        used += bits;
        if (used == 8) {
          out.push_back(current);
          current = 0;
          used = 0;
        }
      }
      // Writes out a last byte that is only partly filled; its unused low bits stay zero.
      if (used > 0) out.push_back(current);
    }
    while ((out.size() - start) % 4 != 0) out.push_back(0);
  }
  return out;
}

// Each step of the loop takes the longest run at x and, if that is too short to pay, a stretch of
// literal pixels. Both kinds hold their length in one byte, hence the limits of 255. In RLE4 a run
// alternates between two indexes: 1, 2, 1, 2, 3 becomes 04 12 for the first four pixels, then 01
// 33.
Bytes EncodeRunLength(const std::vector<std::vector<std::uint8_t>>& rows, int bits) {
  const bool rle4 = bits == 4;
  Bytes out;
  for (const auto& row : rows) {
    std::size_t x = 0;
    while (x < row.size()) {
      // A run of one index (or, for RLE4, of one pair of indexes repeating).
      std::size_t run = 1;
      const std::size_t period = rle4 ? 2 : 1;
      // In RLE4 the second pixel is taken whatever its value, as it sets the other half of the
      // pair. From then on a pixel must equal the one a period before it.
      while (x + run < row.size() && run < 255 &&
             (run < period ? (rle4 && run == 1) : row[x + run] == row[x + run - period])) {
        ++run;
      }
      // A short run is also used when it ends the row, since nothing is left to join it with in a
      // literal stretch.
      if (run >= 3 || x + run == row.size()) {
        // A run of one pixel repeats its index in both halves; row[x + 1] may lie past the end of
        // the row there.
        const std::uint8_t second = run > 1 ? row[x + 1] : row[x];
        out.push_back(static_cast<std::uint8_t>(run));
        out.push_back(rle4 ? static_cast<std::uint8_t>(row[x] << 4 | second) : row[x]);
        x += run;
        continue;
      }
      // An absolute run up to the next place where a run of 3 starts.
      std::size_t count = 0;
      while (x + count < row.size() && count < 255) {
        const std::size_t at = x + count;
        if (at + 2 < row.size() && row[at] == row[at + 1] && row[at] == row[at + 2] && count >= 3) {
          break;
        }
        ++count;
      }
      // After a zero byte, the counts 0, 1 and 2 mean end of line, end of bitmap and a position
      // jump, so one or two literal pixels must be written as runs of length 1.
      if (count < 3) {
        for (std::size_t i = 0; i < count; ++i) {
          out.push_back(1);
          out.push_back(rle4 ? static_cast<std::uint8_t>(row[x + i] << 4) : row[x + i]);
        }
      } else {
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(count));
        std::size_t written = 0;
        if (rle4) {
          // Two pixels share a byte, the left one in the high half. With an odd count the last low
          // half is zero.
          for (std::size_t i = 0; i < count; i += 2) {
            const std::uint8_t low = i + 1 < count ? row[x + i + 1] : 0;
            out.push_back(static_cast<std::uint8_t>(row[x + i] << 4 | low));
            ++written;
          }
        } else {
          for (std::size_t i = 0; i < count; ++i, ++written) out.push_back(row[x + i]);
        }
        // Literal data is filled to an even number of bytes, and the count does not include the
        // filler: the RLE8 row 5, 6, 7 gives 00 03 05 06 07 00.
        if (written % 2 != 0) out.push_back(0);
      }
      x += count;
    }
    out.push_back(0);
    out.push_back(0);  // end of line
  }
  out.push_back(0);
  out.push_back(1);  // end of bitmap
  return out;
}

namespace {

// The bytes of the ICC profile `profile`, which is closed.
Bytes SavedAndClosed(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  // With no buffer the call only reports the size needed; the second call fills a buffer of that
  // size. The profile must stay open until then.
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes out(size);
  cmsSaveProfileToMem(profile, out.data(), &size);
  cmsCloseProfile(profile);
  return out;
}

// libjpeg requires that error_exit does not return, and its default ends the process. Throwing
// turns the message into a failure that the test can report.
void ThrowingErrorExit(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  throw std::runtime_error(text);
}

}  // namespace

// For the CMYK kinds, source gives only the dimensions and the ink comes from cmyk, four bytes per
// pixel, row by row, where 255 is full ink. A cmyk vector that is too short throws from at().
// Libjpeg needs the settings below in this order: input colour space, defaults, then the changes
// to those defaults.
Bytes EncodeJpeg(const QImage& source, const JpegOptions& options,
                 const std::vector<std::uint8_t>& cmyk) {
  const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  // jpeg_std_error fills in the whole handler table, so our own error_exit can be set only after
  // it. The table must also be in place before jpeg_create_compress, which may report errors
  // itself.
  cinfo.err = jpeg_std_error(&err);
  // The compressor only meets errors from bad options here; a throw through the C
  // code is acceptable in a test helper.
  err.error_exit = ThrowingErrorExit;
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(rgb.width());
  cinfo.image_height = static_cast<JDIMENSION>(rgb.height());

  const bool isCmyk = options.color == JpegColor::Cmyk || options.color == JpegColor::AdobeCmyk ||
                      options.color == JpegColor::AdobeYcck;
  if (isCmyk) {
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
  } else if (options.color == JpegColor::Grey) {
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
  } else {
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
  }
  // The defaults depend on in_color_space, so that is set first. They also reset quality, scans
  // and colour space, so this call precedes the choices below.
  jpeg_set_defaults(&cinfo);
  if (options.color == JpegColor::AdobeYcck) jpeg_set_colorspace(&cinfo, JCS_YCCK);
  // Choosing the colour space, by default or as YCCK, also turns the Adobe marker on or off, so
  // this override comes last. Plain CMYK is written without the marker.
  if (isCmyk) cinfo.write_Adobe_marker = options.color != JpegColor::Cmyk;
  jpeg_set_quality(&cinfo, options.quality, TRUE);
  cinfo.arith_code = options.arithmetic ? TRUE : FALSE;
  cinfo.restart_in_rows = options.restartRows;

  std::vector<jpeg_scan_info> scans;
  // Makes the longest script of full-precision scans: one for the DC coefficients of the
  // components together, then one for each of the 63 AC coefficients of each component. Three
  // components give 1 + 3 * 63 = 190 scans.
  if (options.progressive && options.oneScanPerCoefficient) {
    const int components = cinfo.num_components;
    jpeg_scan_info dc{};
    dc.comps_in_scan = components;
    for (int c = 0; c < components; ++c) dc.component_index[c] = c;
    scans.push_back(dc);
    for (int c = 0; c < components; ++c) {
      for (int k = 1; k < 64; ++k) {
        jpeg_scan_info ac{};
        ac.comps_in_scan = 1;
        ac.component_index[0] = c;
        ac.Ss = k;
        ac.Se = k;
        scans.push_back(ac);
      }
    }
    // cinfo keeps only a pointer into the vector, so it is taken after the last push_back, and the
    // vector is declared outside this block to live until compression has finished.
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
  } else if (options.progressive) {
    jpeg_simple_progression(&cinfo);
  }

  jpeg_start_compress(&cinfo, TRUE);
  // Four bytes per pixel is the CMYK case; grey and RGB use only the front of the row.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(rgb.width()) * 4);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    const std::uint8_t* line = rgb.constScanLine(y);
    if (isCmyk) {
      const bool inverted = options.color != JpegColor::Cmyk;
      for (int i = 0; i < rgb.width() * 4; ++i) {
        const std::uint8_t ink = cmyk.at(static_cast<std::size_t>(y * rgb.width() * 4 + i));
        // Files with the Adobe marker store ink inverted, so 255 means no ink there. The caller's
        // values keep one meaning for the three CMYK kinds.
        row[static_cast<std::size_t>(i)] = inverted ? 255 - ink : ink;
      }
    } else if (options.color == JpegColor::Grey) {
      // Grey is the green channel alone and not a weighted sum, so the expected value can be read
      // straight from the source picture.
      for (int x = 0; x < rgb.width(); ++x) row[static_cast<std::size_t>(x)] = line[x * 3 + 1];
    } else {
      std::copy(line, line + rgb.width() * 3, row.begin());
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The buffer and size are final only after jpeg_finish_compress. The buffer was allocated with
  // malloc for the caller, and jpeg_destroy_compress does not release it, hence the free below.
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

namespace {

// giflib's output callback. The target vector arrives as UserData from EGifOpen, and the return
// value must equal size, or giflib takes the write for a failure.
int AppendGifBytes(GifFileType* gif, const GifByteType* data, int size) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + size);
  return size;
}

}  // namespace

// Writes one frame whose index at (x, y) is (x + 3y) % 16, counted from the frame's own corner, in
// a fixed palette of 16 colours. Colour 3, for example, is (48, 207, 21). The frame may be smaller
// than the screen or lie off its corner.
Bytes EncodeGif(const GifOptions& options) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendGifBytes, &error);
  if (gif == nullptr) {
    throw std::runtime_error("EGifOpen failed");
  }
  GifColorType colours[16];
  for (int i = 0; i < 16; ++i) {
    colours[i] = {static_cast<GifByteType>(i * 16), static_cast<GifByteType>(255 - i * 16),
                  static_cast<GifByteType>(i * 7)};
  }
  ColorMapObject* map = GifMakeMapObject(16, colours);
  // Selects GIF89a, which the graphics control extension belongs to. It has to come before the
  // screen description, with which giflib writes the file's signature.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, options.screen.width(), options.screen.height(), 4, 0, map);
  // A negative index means no transparency, and then no control block is written. The block
  // applies to the image after it, so it precedes the image description.
  if (options.transparent >= 0) {
    GraphicsControlBlock control{};
    control.TransparentColor = options.transparent;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
  }
  const QRect& frame = options.frame;
  EGifPutImageDesc(gif, frame.left(), frame.top(), frame.width(), frame.height(),
                   options.interlaced, nullptr);
  // giflib writes lines in the order it gets them and only sets the interlace flag, so the caller
  // must reorder them. Ten interlaced rows go out as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. The pattern
  // uses the real row number, so both layouts decode to the same picture.
  std::vector<int> order;
  if (options.interlaced) {
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
      for (int y = start; y < frame.height(); y += step) order.push_back(y);
    }
  } else {
    for (int y = 0; y < frame.height(); ++y) order.push_back(y);
  }
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.width()));
  for (const int y : order) {
    for (int x = 0; x < frame.width(); ++x) {
      line[static_cast<std::size_t>(x)] = static_cast<GifPixelType>((x + y * 3) % 16);
    }
    EGifPutLine(gif, line.data(), frame.width());
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// An input profile whose conversion to XYZ is a sampled table and not curves with a matrix. points
// is the number of grid positions along each of the three inputs, so 17 gives 17 * 17 * 17 = 4913
// nodes; it is also part of the description, which tells profiles of different sizes apart.
Bytes TableProfile(int points) {
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 2.1);
  cmsSetDeviceClass(profile, cmsSigInputClass);
  cmsSetColorSpace(profile, cmsSigRgbData);
  cmsSetPCS(profile, cmsSigXYZData);
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  const std::string name = "Table " + std::to_string(points);
  cmsMLUsetASCII(description, "en", "US", name.c_str());
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
  cmsMLUfree(description);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
  cmsStage* table =
      cmsStageAllocCLut16bit(nullptr, static_cast<cmsUInt32Number>(points), 3, 3, nullptr);
  cmsStageSampleCLut16bit(
      table,
      [](const cmsUInt16Number in[], cmsUInt16Number out[], void*) -> cmsInt32Number {
        static constexpr double kToXyz[3][3] = {
            {0.5151, 0.2920, 0.1571}, {0.2412, 0.6922, 0.0666}, {-0.0011, 0.0419, 0.7841}};
        double linear[3];
        for (int c = 0; c < 3; ++c) {
          // A gamma of 2.2 makes the input linear before the matrix is applied.
          linear[c] = std::pow(in[c] / 65535.0, 2.2);
        }
        for (int r = 0; r < 3; ++r) {
          const double xyz =
              kToXyz[r][0] * linear[0] + kToXyz[r][1] * linear[1] + kToXyz[r][2] * linear[2];
          // 16-bit tables hold XYZ scaled to 0 .. 1 + 32767/32768.
          const double coded = std::clamp(xyz / (1 + 32767.0 / 32768.0), 0.0, 1.0);
          out[r] = static_cast<cmsUInt16Number>(std::lround(coded * 65535));
        }
        // A zero here would tell lcms to stop sampling.
        return 1;
      },
      nullptr, 0);
  // The pipeline now owns the table, so freeing the pipeline frees both. cmsWriteTag stores its
  // own copy, which is why the pipeline can go before the profile is saved.
  cmsPipelineInsertStage(pipeline, cmsAT_END, table);
  cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
  cmsPipelineFree(pipeline);
  return SavedAndClosed(profile);
}

// Most significant byte first, as HEIF boxes need, unlike Put16 and Put32. Higher bytes than size
// allows are dropped.
void Put(Bytes& out, std::uint64_t value, int size) {
  for (int i = size - 1; i >= 0; --i) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

// The size field counts its own 8-byte header, so an empty box states 8. Exactly four characters
// of type are used.
Bytes Box(const char* type, const Bytes& payload) {
  Bytes out;
  Put(out, 8 + payload.size(), 4);
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// A box whose payload begins with one byte of version and three of flags. The shift puts the
// version in the top byte and leaves the flags zero.
Bytes FullBox(const char* type, int version, const Bytes& payload) {
  Bytes body;
  Put(body, static_cast<std::uint64_t>(version) << 24, 4);
  body.insert(body.end(), payload.begin(), payload.end());
  return Box(type, body);
}

Bytes Join(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

namespace {

// The boxes of `bytes`, each as type and payload, as far as they are whole.
std::vector<std::pair<std::string, Bytes>> Boxes(const Bytes& bytes, std::size_t from = 0) {
  std::vector<std::pair<std::string, Bytes>> boxes;
  std::size_t at = from;
  while (at + 8 <= bytes.size()) {
    const std::size_t size = (std::size_t{bytes[at]} << 24) | (std::size_t{bytes[at + 1]} << 16) |
                             (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];
    // Sizes below 8 include HEIF's special values 0 (to the end of the file) and 1 (a 64-bit size
    // follows). The walk stops at these and at a box that runs past the end, and the boxes found
    // so far are returned.
    if (size < 8 || at + size > bytes.size()) {
      break;
    }
    boxes.emplace_back(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(at + 8)),
                       Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                             bytes.begin() + static_cast<std::ptrdiff_t>(at + size)));
    at += size;
  }
  return boxes;
}

// Returns the payload of the first box of that type, without its header, and throws if there is
// none, so callers can chain lookups without checks.
Bytes Find(const std::vector<std::pair<std::string, Bytes>>& boxes, const std::string& type) {
  for (const auto& [name, payload] : boxes) {
    if (name == type) {
      return payload;
    }
  }
  throw std::runtime_error("no " + type + " box");
  return {};
}

// libheif's writer callback. It appends, so the data may arrive in one call or several.
heif_error AppendTo(heif_context*, const void* data, size_t size, void* out) {
  auto* bytes = static_cast<Bytes*>(out);
  bytes->insert(bytes->end(), static_cast<const std::uint8_t*>(data),
                static_cast<const std::uint8_t*>(data) + size);
  return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

// The property that states a picture's width and height, in pixels.
Bytes Ispe(int width, int height) {
  Bytes body;
  Put(body, static_cast<std::uint64_t>(width), 4);
  Put(body, static_cast<std::uint64_t>(height), 4);
  return FullBox("ispe", 0, body);
}

// A tile coded by libheif: its hvcC box and its coded data, which libheif's file
// of one picture holds in its mdat box alone.
struct CodedTile {
  Bytes hvcC;
  Bytes data;
};

// Has libheif write a complete one-picture file into memory, then takes that file apart to get the
// decoder configuration and the coded picture. HeifGridFile puts these into a container of its
// own.
CodedTile EncodeTile(const QImage& source) {
  const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code !=
      heif_error_Ok) {
    heif_context_free(context);
    throw std::runtime_error("no HEVC encoder");
  }
  heif_encoder_set_lossy_quality(encoder, 90);
  heif_image* image = nullptr;
  heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                    &image);
  heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < rgb.height(); ++y) {
    // Both sides may pad their rows, and differently, so each row is copied by itself with only
    // its 3 * width bytes of pixels.
    std::memcpy(plane + y * stride, rgb.constScanLine(y),
                static_cast<std::size_t>(3 * rgb.width()));
  }
  {
    // x265 keeps some of what it allocates for a picture this small past the
    // encoder's release: its leak, not the reader's.
    const test::LeaksIgnored x265Leaks;
    heif_context_encode_image(context, image, encoder, nullptr, nullptr);
  }
  heif_writer writer{1, AppendTo};
  Bytes file;
  heif_context_write(context, &writer, &file);
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(context);
  const auto top = Boxes(file);
  const Bytes meta = Find(top, "meta");
  // meta has version and flags before its child boxes, hence the 4 bytes skipped; iprp and ipco
  // hold their children directly.
  const auto iprp = Boxes(Find(Boxes(meta, 4), "iprp"));
  const auto ipco = Boxes(Find(iprp, "ipco"));
  // A grid's tile is its coded picture as it stands. The HEVC encoder codes a
  // picture under 64 pixels high or wide larger, then cuts it back with a clap
  // property or (libheif 1.15) gives the larger size as its own: no tile either way.
  for (const auto& [type, payload] : ipco) {
    if (type == "clap" ||
        (type == "ispe" && payload != Find(Boxes(Ispe(rgb.width(), rgb.height())), "ispe"))) {
      throw std::runtime_error("the encoder coded the " + std::to_string(rgb.width()) + " x " +
                               std::to_string(rgb.height()) + " tile larger");
    }
  }
  return {Find(ipco, "hvcC"), Find(top, "mdat")};
}

}  // namespace

// Writes the file around a grid picture. Item 1 is the grid and the primary item, items 2 to count
// + 1 are the tiles in the order given, and item i + 2 has tile i's data. There must be at least
// one tile, and they share one size, since a single size property serves them. columns and rows
// are written as given, not compared with the number of tiles.
Bytes HeifGridFile(const std::vector<QImage>& tiles, int columns, int rows, QSize output) {
  std::vector<CodedTile> coded;
  for (const QImage& tile : tiles) {
    coded.push_back(EncodeTile(tile));
  }
  const auto count = static_cast<std::uint16_t>(tiles.size());
  Bytes entries;
  Put(entries, count + 1u, 2);
  for (std::uint16_t id = 1; id <= count + 1; ++id) {
    Bytes infe;
    Put(infe, id, 2);
    Put(infe, 0, 2);
    // Only the grid has its own type; the other items are HEVC pictures. The zero byte after the
    // type ends an empty item name.
    const char* type = id == 1 ? "grid" : "hvc1";
    infe.insert(infe.end(), type, type + 4);
    infe.push_back(0);
    const Bytes box = FullBox("infe", 2, infe);
    entries.insert(entries.end(), box.begin(), box.end());
  }
  Bytes dimg;
  // One reference from item 1 to its tiles. Their order in this list sets their places in the
  // grid, row by row.
  Put(dimg, 1, 2);
  Put(dimg, count, 2);
  for (std::uint16_t id = 2; id <= count + 1; ++id) {
    Put(dimg, id, 2);
  }
  const Bytes iref = FullBox("iref", 0, Box("dimg", dimg));
  // Version 0, then flags with bit 0 set, which makes the output width and height 32-bit fields.
  // Rows and columns are stored less one, so a byte covers 1 to 256.
  Bytes gridData = {0, 1, static_cast<std::uint8_t>(rows - 1),
                    static_cast<std::uint8_t>(columns - 1)};
  Put(gridData, static_cast<std::uint64_t>(output.width()), 4);
  Put(gridData, static_cast<std::uint64_t>(output.height()), 4);
  // Properties: 1 the grid's size, then each tile's hvcC, and 2 + count the tiles' size.
  Bytes ipco = Ispe(output.width(), output.height());
  for (const CodedTile& tile : coded) {
    const Bytes box = Box("hvcC", tile.hvcC);
    ipco.insert(ipco.end(), box.begin(), box.end());
  }
  const Bytes tileSize = Ispe(tiles.front().width(), tiles.front().height());
  ipco.insert(ipco.end(), tileSize.begin(), tileSize.end());
  Bytes ipma;
  Put(ipma, count + 1u, 4);
  Put(ipma, 1, 2);
  ipma.push_back(1);
  // The grid has a single property, number 1, its output size.
  ipma.push_back(0x01);
  for (std::uint16_t i = 0; i < count; ++i) {
    Put(ipma, i + 2u, 2);
    ipma.push_back(2);
    // The high bit marks the decoder configuration as essential. The other 7 bits are the
    // property's number, so count + 2 must stay below 128. With four tiles, the first one, item 2,
    // gets 0x82 for its hvcC and 6 for the shared size.
    ipma.push_back(static_cast<std::uint8_t>(0x80 | (i + 2)));
    ipma.push_back(static_cast<std::uint8_t>(count + 2));
  }
  const Bytes iprp = Box("iprp", Join({Box("ipco", ipco), FullBox("ipma", 0, ipma)}));
  Bytes mdat;
  // Where each tile starts within the mdat payload; build adds the payload's place in the file.
  std::vector<std::size_t> at;
  for (const CodedTile& tile : coded) {
    at.push_back(mdat.size());
    mdat.insert(mdat.end(), tile.data.begin(), tile.data.end());
  }
  const auto build = [&](std::uint64_t mdatAt) {
    // Two size bytes: offsets and lengths take 4 bytes each, with no base offset and no index.
    // Each entry below is item, construction method, data reference, extent count, offset and
    // length.
    Bytes iloc = {0x44, 0x00};
    Put(iloc, count + 1u, 2);
    Put(iloc, 1, 2);
    Put(iloc, 1, 2);  // in idat
    Put(iloc, 0, 2);
    Put(iloc, 1, 2);
    Put(iloc, 0, 4);
    Put(iloc, gridData.size(), 4);
    for (std::uint16_t i = 0; i < count; ++i) {
      Put(iloc, i + 2u, 2);
      Put(iloc, 0, 2);
      Put(iloc, 0, 2);
      Put(iloc, 1, 2);
      Put(iloc, mdatAt + at[i], 4);
      Put(iloc, coded[i].data.size(), 4);
    }
    const Bytes meta = FullBox("meta", 0,
                               Join({FullBox("hdlr", 0, {0, 0, 0, 0, 'p', 'i', 'c', 't', 0, 0, 0,
                                                         0, 0, 0, 0, 0,   0,   0,   0,   0, 0}),
                                     FullBox("pitm", 0, {0, 1}), FullBox("iinf", 0, entries), iref,
                                     FullBox("iloc", 1, iloc), Box("idat", gridData), iprp}));
    return Join(
        {Box("ftyp", {'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'}),
         meta, Box("mdat", mdat)});
  };
  // The tiles' offsets depend on the length of the boxes before them, which hold those offsets.
  // Each offset always takes 4 bytes, so a first build with 0 has the final length. The mdat
  // payload ends the file, so it starts at the total length less its own.
  const Bytes sized = build(0);
  return build(sized.size() - mdat.size());
}

// Lossy coding uses quality 80. The alpha channel is passed on only if the picture's format has
// one, so an opaque source makes a file without alpha. The encoders return size 0 on failure.
Bytes EncodeWebp(const QImage& image, bool lossless) {
  const bool alpha = image.hasAlphaChannel();
  const QImage pixels =
      image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
  std::uint8_t* encoded = nullptr;
  // QImage fills its rows to a multiple of 4 bytes, so the stride can exceed the width times the
  // bytes per pixel.
  const int stride = static_cast<int>(pixels.bytesPerLine());
  std::size_t size = 0;
  if (alpha) {
    size = lossless ? WebPEncodeLosslessRGBA(pixels.constBits(), pixels.width(), pixels.height(),
                                             stride, &encoded)
                    : WebPEncodeRGBA(pixels.constBits(), pixels.width(), pixels.height(), stride,
                                     80, &encoded);
  } else {
    size = lossless ? WebPEncodeLosslessRGB(pixels.constBits(), pixels.width(), pixels.height(),
                                            stride, &encoded)
                    : WebPEncodeRGB(pixels.constBits(), pixels.width(), pixels.height(), stride, 80,
                                    &encoded);
  }
  if (size == 0) {
    throw std::runtime_error("WebP encoding failed");
  }
  Bytes out(encoded, encoded + size);
  WebPFree(encoded);
  return out;
}

// Uses libwebp's full interface because the simple one in EncodeWebp cannot set the number of
// partitions or the loop filter. partitionBits is the base-2 logarithm of the partition count: 3
// asks for 8.
Bytes EncodeLossyWebp(const QImage& image, const LossyWebpCoding& coding) {
  const bool alpha = image.hasAlphaChannel();
  const QImage pixels =
      image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
  WebPConfig config;
  WebPPicture picture;
  if (WebPConfigInit(&config) == 0 || WebPPictureInit(&picture) == 0) {
    throw std::runtime_error("WebP encoder unusable");
  }
  config.quality = 80;
  config.partitions = coding.partitionBits;
  config.filter_type = coding.simpleFilter ? 0 : 1;
  // The import below reads the dimensions from the picture, so they must be set first.
  picture.width = pixels.width();
  picture.height = pixels.height();
  const int stride = static_cast<int>(pixels.bytesPerLine());
  if ((alpha ? WebPPictureImportRGBA(&picture, pixels.constBits(), stride)
             : WebPPictureImportRGB(&picture, pixels.constBits(), stride)) == 0) {
    throw std::runtime_error("WebP encoder unusable");
  }
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const int ok = WebPEncode(&config, &picture);
  // Picture and writer are released before the result is looked at, so a failed encoding frees
  // them too.
  WebPPictureFree(&picture);
  Bytes out(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  if (ok == 0) {
    throw std::runtime_error("WebP encoding failed");
  }
  return out;
}

namespace {

// Unlike Put32, it can write the 3-byte fields that WebP uses for sizes and positions.
void PutLittleEndian(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

// A RIFF chunk: its name, size and data, padded to an even size.
void PutChunk(Bytes& out, const char* name, const Bytes& data) {
  out.insert(out.end(), name, name + 4);
  // The stated size leaves out the filling byte, so a reader must round it up to find the next
  // chunk.
  PutLittleEndian(out, static_cast<std::uint32_t>(data.size()), 4);
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2 != 0) {
    out.push_back(0);
  }
}

}  // namespace

// Joins finished still files into one animation without coding them again. The header's alpha flag
// is set if at least one still has alpha; it comes before the frames, so the stills are examined
// in a pass of their own. Each frame then becomes an ANMF chunk holding its still's chunks.
Bytes WebpAnimation(QSize canvas, const std::vector<WebpFrame>& frames) {
  Bytes body = {'W', 'E', 'B', 'P'};
  bool alpha = false;
  for (const WebpFrame& frame : frames) {
    WebPBitstreamFeatures features;
    alpha |= WebPGetFeatures(frame.still.data(), frame.still.size(), &features) == VP8_STATUS_OK &&
             features.has_alpha != 0;
  }
  Bytes header;
  PutLittleEndian(header, alpha ? 0x12 : 0x02, 4);  // animation, and alpha
  // Canvas and frame dimensions are stored less one, in 3 bytes.
  PutLittleEndian(header, static_cast<std::uint32_t>(canvas.width() - 1), 3);
  PutLittleEndian(header, static_cast<std::uint32_t>(canvas.height() - 1), 3);
  PutChunk(body, "VP8X", header);
  Bytes animation;
  PutLittleEndian(animation, 0, 4);  // background colour
  PutLittleEndian(animation, 0, 2);  // loops for ever
  PutChunk(body, "ANIM", animation);
  for (const WebpFrame& frame : frames) {
    int width = 0;
    int height = 0;
    if (WebPGetInfo(frame.still.data(), frame.still.size(), &width, &height) == 0) {
      throw std::runtime_error("not a still WebP file");
    }
    Bytes anmf;
    // The format counts frame positions in steps of two pixels, so an odd coordinate is rounded
    // down: 5 is stored as 2 and read as 4.
    PutLittleEndian(anmf, static_cast<std::uint32_t>(frame.at.x() / 2), 3);
    PutLittleEndian(anmf, static_cast<std::uint32_t>(frame.at.y() / 2), 3);
    PutLittleEndian(anmf, static_cast<std::uint32_t>(width - 1), 3);
    PutLittleEndian(anmf, static_cast<std::uint32_t>(height - 1), 3);
    // Each frame is shown for 100 ms. The zero flags after it mean that the frame is blended with
    // the canvas and left there afterwards.
    PutLittleEndian(anmf, 100, 3);
    anmf.push_back(0);
    // The still's chunks after its own header, less its extended header.
    for (std::size_t at = 12; at + 8 <= frame.still.size();) {
      const std::string name(frame.still.begin() + static_cast<std::ptrdiff_t>(at),
                             frame.still.begin() + static_cast<std::ptrdiff_t>(at + 4));
      const std::size_t size = frame.still[at + 4] | frame.still[at + 5] << 8 |
                               frame.still[at + 6] << 16 |
                               static_cast<std::size_t>(frame.still[at + 7]) << 24;
      const std::size_t end = at + 8 + size + size % 2;
      if (name != "VP8X") {
        anmf.insert(
            anmf.end(), frame.still.begin() + static_cast<std::ptrdiff_t>(at),
            frame.still.begin() + static_cast<std::ptrdiff_t>(std::min(end, frame.still.size())));
      }
      at = end;
    }
    PutChunk(body, "ANMF", anmf);
  }
  Bytes file = {'R', 'I', 'F', 'F'};
  // The size counts what follows it, which includes the WEBP tag at the start of body.
  PutLittleEndian(file, static_cast<std::uint32_t>(body.size()), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// Ink runs from 0 (none) to 255 (full), and each channel is the light that its ink and black both
// let through. Adding 127 rounds to the nearest value: ink 100 with black 50 gives (155 * 205 +
// 127) / 255 = 125.
std::uint32_t CmykInkToRgb(int c, int m, int y, int k) {
  auto part = [k](int ink) { return ((255 - ink) * (255 - k) + 127) / 255; };
  return static_cast<std::uint32_t>(part(c) << 16 | part(m) << 8 | part(y));
}

// Pixels that compress badly, from a generator with a fixed start, so each call gives the same
// picture for a side. Rows are written as 32-bit words, so side must be a multiple of 4 for them
// to cover a whole row: side 8 has 24 bytes, 6 words.
QImage NoiseImage(int side) {
  QImage noise(side, side, QImage::Format_RGB888);
  std::uint32_t state = 12345;
  for (int y = 0; y < noise.height(); ++y) {
    auto* line = reinterpret_cast<std::uint32_t*>(noise.scanLine(y));
    for (int i = 0; i < noise.width() * 3 / 4; ++i) {
      state = state * 1664525u + 1013904223u;
      line[i] = state;
    }
  }
  return noise;
}

// Smooth gradients with a little noise, the same for the same seed and size. Red grows to the
// right, green downwards and blue along the diagonal.
QImage PhotoLikeImage(int width, int height, std::uint32_t seed) {
  QImage image(width, height, QImage::Format_RGB888);
  // The added 1 keeps seed 0 from starting the generator at 0, where its shifts and exclusive ors
  // would stay for ever.
  std::uint32_t state = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = image.scanLine(y);
    for (int x = 0; x < width; ++x, p += 3) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      // From -8 to 7, added alike to the three channels of a pixel; this is why they are clamped
      // below.
      const int noise = static_cast<int>(state & 15) - 8;
      const int r = x * 255 / width + noise;
      const int g = y * 255 / height + noise;
      // The wrap puts a hard edge across the picture: at 100 x 100, blue before noise is 255 where
      // x + y is 100 and 0 where it is 101.
      const int b = ((x + y) * 255 / (width + height) + 128) % 256 + noise;
      p[0] = static_cast<std::uint8_t>(std::clamp(r, 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
      p[2] = static_cast<std::uint8_t>(std::clamp(b, 0, 255));
    }
  }
  return image;
}

// Walks the segments after the start marker and returns where the first scan's coded data begins,
// or 0 if the walk meets a byte that is not 0xFF or finds no scan. A segment's length counts its
// own two bytes but not the marker: a scan header at 100 with length 12 gives 114.
std::size_t JpegScanDataOffset(const Bytes& jpeg) {
  for (std::size_t i = 2; i + 3 < jpeg.size();) {
    if (jpeg[i] != 0xFF) return 0;
    const int marker = jpeg[i + 1];
    const std::size_t length = static_cast<std::size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
    if (marker == 0xDA) return i + 2 + length;
    i += 2 + length;
  }
  return 0;
}

// The first directory always starts at byte 8 of the TIFF data, whatever directoryOffset states,
// and statedEntries changes only the written count, not the entries. Offsets count from the TIFF
// header, so the data is built alone and the Exif prefix put before it at the end.
Bytes ExifBlock::Build() const {
  Bytes tiff;
  const auto put16 = [&](std::uint16_t v) {
    if (bigEndian) {
      tiff.push_back(static_cast<std::uint8_t>(v >> 8));
      tiff.push_back(static_cast<std::uint8_t>(v & 0xFF));
    } else {
      Put16(tiff, v);
    }
  };
  const auto put32 = [&](std::uint32_t v) {
    if (bigEndian) {
      put16(static_cast<std::uint16_t>(v >> 16));
      put16(static_cast<std::uint16_t>(v & 0xFFFF));
    } else {
      Put32(tiff, v);
    }
  };
  tiff.push_back(bigEndian ? 'M' : 'I');
  tiff.push_back(bigEndian ? 'M' : 'I');
  put16(magic);
  put32(directoryOffset);
  const auto putEntries = [&](const std::vector<TiffEntry>& list) {
    for (const TiffEntry& e : list) {
      put16(e.tag);
      put16(e.type);
      put32(e.count);
      // Type 3 is a 16-bit value, which sits in the first two bytes of the 4-byte field in either
      // byte order. Written as 32 bits, a big-endian 6 would be 00 00 00 06 and read as 0; this
      // way it is 00 06 00 00.
      if (e.type == 3) {
        put16(static_cast<std::uint16_t>(e.value));
        put16(0);
      } else {
        put32(e.value);
      }
    }
  };
  put16(static_cast<std::uint16_t>(statedEntries >= 0 ? statedEntries : entries.size()));
  putEntries(entries);
  put32(nextDirectory);
  if (!secondEntries.empty()) {
    put16(static_cast<std::uint16_t>(secondEntries.size()));
    putEntries(secondEntries);
    put32(0);
  }
  tiff.insert(tiff.end(), trailer.begin(), trailer.end());
  Bytes block = {'E', 'x', 'i', 'f', 0, 0};
  block.insert(block.end(), tiff.begin(), tiff.end());
  return block;
}

// Header, entry count, 12 bytes for each entry and the next-directory field. It uses the entries
// really written and not statedEntries; one entry gives 8 + 2 + 12 + 4 = 26.
std::uint32_t ExifBlock::SecondDirectoryOffset() const {
  return static_cast<std::uint32_t>(8 + 2 + 12 * entries.size() + 4);
}

// An empty second directory is not written at all, so it takes no bytes. With one first entry and
// three second ones the trailer starts at 26 + 2 + 36 + 4 = 68.
std::uint32_t ExifBlock::TrailerOffset() const {
  const std::size_t second = secondEntries.empty() ? 0 : 2 + 12 * secondEntries.size() + 4;
  return static_cast<std::uint32_t>(SecondDirectoryOffset() + second);
}

// The second directory describes the thumbnail: JPEG compression, then offset and length of the
// data, which becomes the trailer. The three entries must be there before TrailerOffset is called,
// as their number moves the trailer. The first directory must be complete beforehand, because
// another entry would shift both offsets by 12.
ExifBlock WithThumbnail(ExifBlock block, const Bytes& jpeg) {
  block.secondEntries = {{0x0103, 3, 1, 6}, {0x0201, 4, 1, 0}, {0x0202, 4, 1, 0}};
  block.secondEntries[1].value = block.TrailerOffset();
  block.secondEntries[2].value = static_cast<std::uint32_t>(jpeg.size());
  block.trailer = jpeg;
  block.nextDirectory = block.SecondDirectoryOffset();
  return block;
}

TiffEntry OrientationEntry(std::uint16_t value) {
  return {0x0112, 3, 1, value};
}

// Puts the segment straight after the start marker, ahead of the file's other segments. The 16-bit
// length counts itself, so data can have at most 65533 bytes.
Bytes WithApp1(const Bytes& jpeg, const Bytes& data) {
  const std::size_t length = data.size() + 2;
  // The start-of-image marker, then the segment's marker and length.
  Bytes out = {jpeg.at(0),
               jpeg.at(1),
               0xFF,
               0xE1,
               static_cast<std::uint8_t>(length >> 8),
               static_cast<std::uint8_t>(length & 0xFF)};
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// Splits the profile over the given number of APP2 segments. skip is the number, counted from 1,
// of a segment to leave out while the others still state the full count; 0 leaves out none. chunks
// must be at least 1, for the division, and at most 255, as number and count take a byte each.
Bytes WithIccProfile(const Bytes& jpeg, const Bytes& profile, int chunks, int skip) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  const auto count = static_cast<std::size_t>(chunks);
  // Rounded up, so the last chunks are smaller: 1000 bytes in 3 chunks give 334, 334 and 332. The
  // min() calls below let chunks past the end of a short profile become empty.
  const std::size_t share = (profile.size() + count - 1) / count;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t first = std::min(profile.size(), share * i);
    const std::size_t size = std::min(share, profile.size() - first);
    if (static_cast<int>(i) + 1 == skip) {
      continue;
    }
    // The length field itself, the signature with its closing zero, and the chunk's number and
    // count. The sum must fit 16 bits, which limits a chunk to 65519 bytes of profile.
    const std::size_t length = 2 + 12 + 2 + size;
    out.insert(out.end(), {0xFF, 0xE2, static_cast<std::uint8_t>(length >> 8),
                           static_cast<std::uint8_t>(length & 0xFF)});
    const char signature[] = "ICC_PROFILE";
    out.insert(out.end(), signature, signature + 12);
    out.push_back(static_cast<std::uint8_t>(i + 1));
    out.push_back(static_cast<std::uint8_t>(count));
    out.insert(out.end(), profile.begin() + static_cast<std::ptrdiff_t>(first),
               profile.begin() + static_cast<std::ptrdiff_t>(first + size));
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// Rounds up: 1000 bytes in chunks of 400 need 3. An empty profile gives 0, which WithIccProfile
// cannot take.
int IccChunksOf(const Bytes& profile, std::size_t chunkBytes) {
  return static_cast<int>((profile.size() + chunkBytes - 1) / chunkBytes);
}

// The profile is already serialized when the other overload returns, so the curve can be freed
// here.
Bytes RgbProfile(const cmsCIExyYTRIPLE& primaries, double gamma, const char* description) {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  Bytes out = RgbProfile(primaries, curve, description);
  cmsFreeToneCurve(curve);
  return out;
}

// One curve serves the three channels and stays the caller's. lcms takes non-const pointers but
// copies the curves, hence the casts. The white point is that of 6504 K daylight.
Bytes RgbProfile(const cmsCIExyYTRIPLE& primaries, const cmsToneCurve* curve,
                 const char* description) {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  cmsToneCurve* curves[3] = {const_cast<cmsToneCurve*>(curve), const_cast<cmsToneCurve*>(curve),
                             const_cast<cmsToneCurve*>(curve)};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(text, "en", "US", description);
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
  return SavedAndClosed(profile);
}

namespace {

// The checksum PNG uses, over the bytes from first up to but not including end, one bit at a time.
// 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is applied
// without a branch.
std::uint32_t Crc32(const Bytes& bytes, std::size_t first, std::size_t end) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = first; i < end; ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) {
      crc = crc >> 1 ^ (0xEDB88320U & (0U - (crc & 1)));
    }
  }
  return ~crc;
}

}  // namespace

Bytes WithPngChunk(const Bytes& png, const char* type, const Bytes& data, bool atEnd) {
  // The signature, then the header chunk: length, type, 13 bytes, CRC; the end
  // chunk (length, type, CRC) is the file's last 12 bytes.
  const std::size_t at = atEnd ? png.size() - 12 : 8 + 8 + 13 + 4;
  Bytes chunk;
  for (int shift = 24; shift >= 0; shift -= 8) {
    chunk.push_back(static_cast<std::uint8_t>(data.size() >> shift & 0xFF));
  }
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  // The checksum covers type and data but not the length, so it starts at byte 4 of the chunk.
  const std::uint32_t crc = Crc32(chunk, 4, chunk.size());
  for (int shift = 24; shift >= 0; shift -= 8) {
    chunk.push_back(static_cast<std::uint8_t>(crc >> shift & 0xFF));
  }
  Bytes out(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(at));
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(at), png.end());
  return out;
}

}  // namespace orvalo::test
