// Writes the seed inputs of the fuzz targets: small bitmaps of every layout the
// reader accepts, JPEG files of every colour kind, coding and orientation, Exif
// blocks, sound and broken, WAV files of each format the loader takes, settings files
// with writes to apply (the layout is described in IniFuzzer.cpp), and small PNG,
// GIF, WebP and HEIF files of their kinds of colour, transparency and coding, each
// behind the byte that chooses the rows and columns the fuzzer wants (RowsFuzzer.cpp),
// and for the sampling fuzzer (DrawnFuzzer.cpp) JPEG files to make, of every
// sampling factor and coding, and the picture files of the other seeds, each behind
// boxes to sample them into.
//
//   fuzz_make_seeds FOLDER   writes FOLDER/bmp/*, FOLDER/jpeg/*, FOLDER/exif/*, FOLDER/ini/*,
//                            FOLDER/wave/*, FOLDER/png/*, FOLDER/gif/*, FOLDER/webp/* and
//                            FOLDER/heif/*, FOLDER/drawn/*

#include <gif_lib.h>
#include <libheif/heif.h>
#include <webp/encode.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/picture/Jpeglib.h"
#include "tests/picture/PictureFixtures.h"

namespace {

using orvalo::test::BmpFile;
using orvalo::test::Bytes;
using orvalo::test::ExifBlock;
using orvalo::test::JpegColor;

// With 7 pixels, a bitmap row below 32 bits per pixel ends short of the 4-byte boundary that BMP
// rows are padded to: at 24 bits it is 21 bytes of 24, at 4 bits three and a half of 4.
constexpr int kWidth = 7;
constexpr int kHeight = 5;

// Replaces what `path` held. The folder must already exist; a failed open or a short write ends
// the program with status 1, so later seeds are not written.
void Write(const std::filesystem::path& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fclose(f);
}

// Pixel values below `modulo`, which must not be 0. The first three columns of a row share one
// value, a run for the run-length encoder, and the rest vary. The unsigned factor makes the
// product wrap at 32 bits instead of overflowing an int. Row 0 with modulo 16 is 0, 0, 0, 15, 4,
// 9, 14.
std::vector<std::vector<std::uint32_t>> Rows(std::uint32_t modulo) {
  std::vector<std::vector<std::uint32_t>> rows(kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      rows[y].push_back(static_cast<std::uint32_t>((x < 3 ? y : x * 5 + y * 3) * 2654435761u) %
                        modulo);
    }
  }
  return rows;
}

// Fills in what the bitmap seeds share and leaves pixels, compression and masks to the caller. A
// negative height is how a BMP states that its top row comes first.
BmpFile Base(std::uint32_t header, int bits, bool topDown) {
  BmpFile bmp;
  bmp.headerBytes = header;
  bmp.width = kWidth;
  bmp.height = topDown ? -kHeight : kHeight;
  bmp.bitsPerPixel = static_cast<std::uint16_t>(bits);
  if (bits <= 8) {
    // A full palette of 2, 16 or 256 entries, so that each index Rows gives for this depth has a
    // colour. Entry 2 is 0x02060A: the three channels climb at different rates.
    for (std::uint32_t i = 0; i < (1u << bits); ++i) bmp.palette.push_back(i * 0x010305u);
  }
  return bmp;
}

void WriteBitmaps(const std::filesystem::path& dir) {
  int n = 0;
  // `n` runs through the whole function and goes in front of the name, so two seeds cannot
  // overwrite each other even if their names match.
  auto put = [&](const std::string& name, const BmpFile& bmp) {
    Write(dir / (std::to_string(n++) + "-" + name + ".bmp"), bmp.Build());
  };
  for (std::uint32_t header : {12u, 40u, 108u, 124u}) {
    for (int bits : {1, 4, 8, 16, 24, 32}) {
      for (bool topDown : {false, true}) {
        // The 12-byte header holds its height as an unsigned 16-bit number, so it cannot state
        // rows from the top down.
        if (header == 12 && topDown) continue;
        BmpFile bmp = Base(header, bits, topDown);
        // The fixed modulo serves 24 and 32 bits because shifting a 32-bit 1 by 32 is undefined.
        // It also leaves the top byte of a 32-bit pixel zero.
        bmp.pixels = orvalo::test::PackRows(Rows(bits >= 24 ? 0xFFFFFF : (1u << bits)), bits);
        put("h" + std::to_string(header) + "-" + std::to_string(bits) + (topDown ? "-td" : ""),
            bmp);
      }
    }
  }
  for (int bits : {4, 8}) {
    BmpFile bmp = Base(40, bits, false);
    // In the BMP format compression 1 is run-length coding of 8-bit pixels and 2 that of 4-bit
    // pixels, so the number has to match the depth.
    bmp.compression = bits == 8 ? 1 : 2;
    std::vector<std::vector<std::uint8_t>> rows;
    // The narrowing to bytes loses nothing: the modulo is 16 or 256, so the largest value is 255.
    for (const auto& r : Rows(1u << bits)) rows.emplace_back(r.begin(), r.end());
    bmp.pixels = orvalo::test::EncodeRunLength(rows, bits);
    put("rle" + std::to_string(bits), bmp);
    // Delta and end-of-bitmap escapes.
    bmp.pixels = {2, 0x21, 0, 2, 3, 1, 0, 3, 0x45, 0x67, 0x89, 0, 0, 0, 3, 1, 0, 1};
    // Only the pixel bytes were replaced, so header, palette and compression are those of the seed
    // before.
    put("rle" + std::to_string(bits) + "-escapes", bmp);
  }
  // A bitmap whose channels are described by bit masks: the depth, the header size in bytes and
  // the mask of each channel.
  struct Masks {
    const char* name;
    int bits;
    std::uint32_t header;
    std::uint32_t r, g, b;
  };
  for (const Masks& m :
       {Masks{"565", 16, 40, 0xF800, 0x07E0, 0x001F}, Masks{"444", 16, 56, 0x0F00, 0x00F0, 0x000F},
        Masks{"10-10-10", 32, 108, 0x3FF00000, 0x000FFC00, 0x000003FF},
        Masks{"bgr", 32, 124, 0x000000FF, 0x0000FF00, 0x00FF0000}}) {
    BmpFile bmp = Base(m.header, m.bits, false);
    bmp.compression = 3;
    bmp.masks[0] = m.r;
    bmp.masks[1] = m.g;
    bmp.masks[2] = m.b;
    // Headers of 52 bytes and more have fields for the masks. The 40-byte one has none, so for the
    // 565 seed they follow the header as separate words.
    bmp.writeMasksAfterHeader = m.header < 52;
    // Values across nearly the full 32 bits also set bits that no mask covers. The first pixel of
    // row 1 is 0x9E3779B1, whose top bit lies outside the 10-10-10 masks.
    bmp.pixels = orvalo::test::PackRows(Rows(0xFFFFFFFF), m.bits);
    put(std::string("fields-") + m.name, bmp);
  }
}

// A camera's Exif block: a few entries about the camera round the orientation.
ExifBlock CameraExif(bool bigEndian, std::uint16_t orientation) {
  ExifBlock block;
  block.bigEndian = bigEndian;
  // The tags ascend, as TIFF wants within a directory. The orientation has to stay second, because
  // WriteExifBlocks reaches it as entries[1].
  block.entries = {
      {0x010F, 2, 6, 0x100}, orvalo::test::OrientationEntry(orientation), {0x8769, 4, 1, 0x130}};
  return block;
}

void WriteJpegs(const std::filesystem::path& dir) {
  // Neither 33 nor 17 is a multiple of 8, so the last blocks of a row and of a column are only
  // partly covered by the picture.
  const QImage image = orvalo::test::PhotoLikeImage(33, 17, 3);
  std::vector<std::uint8_t> cmyk;
  // Four samples for each pixel of the 33 x 17 picture, 2244 bytes in all. The cast keeps the low
  // byte: i = 7 gives 259, stored as 3. As 37 is odd, the bytes run through all 256 values before
  // they repeat.
  for (int i = 0; i < 33 * 17 * 4; ++i) cmyk.push_back(static_cast<std::uint8_t>(i * 37));
  struct Seed {
    const char* name;
    orvalo::test::JpegOptions options;
  };
  // Behind quality and colour kind stand the switches for progressive coding, a scan per
  // coefficient and arithmetic coding, then the restart setting. Trailing values left out take the
  // defaults of JpegOptions.
  const Seed seeds[] = {
      {"baseline", {75, JpegColor::Rgb, false, false}},
      {"baseline-q100", {100, JpegColor::Rgb, false, false}},
      {"progressive", {75, JpegColor::Rgb, true, false}},
      {"grey", {75, JpegColor::Grey, false, false}},
      {"grey-progressive", {75, JpegColor::Grey, true, false}},
      {"grey-scan-per-coefficient", {75, JpegColor::Grey, true, true}},
      {"cmyk", {75, JpegColor::Cmyk, false, false}},
      {"adobe-cmyk", {75, JpegColor::AdobeCmyk, false, false}},
      {"adobe-ycck", {75, JpegColor::AdobeYcck, true, false}},
      {"arithmetic", {75, JpegColor::Rgb, false, false, true}},
      {"arithmetic-progressive", {75, JpegColor::Rgb, true, false, true}},
      {"restarts", {75, JpegColor::Rgb, false, false, false, 1}},
  };
  int n = 0;
  for (const Seed& s : seeds) {
    // The CMYK samples are passed along for each seed, whatever its colour kind, so the loop needs
    // no special case.
    const Bytes jpeg = orvalo::test::EncodeJpeg(image, s.options, cmyk);
    Write(dir / (std::to_string(n++) + "-" + s.name + ".jpg"), jpeg);
    // Compared as std::string, since comparing two char pointers would compare addresses. The
    // match is exact, so "baseline-q100" gets no cut copies.
    if (std::string(s.name) == "baseline") {
      // Keeps the first two thirds, rounded down: of 1000 bytes, 666. Multiplying before dividing
      // keeps the rounding to the last step.
      Write(dir / (std::to_string(n++) + "-cut.jpg"),
            Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() * 2 / 3)));
      // Cut right after the start-of-scan header: no picture data at all.
      const auto header = static_cast<std::ptrdiff_t>(orvalo::test::JpegScanDataOffset(jpeg));
      Write(dir / (std::to_string(n++) + "-header-only.jpg"),
            Bytes(jpeg.begin(), jpeg.begin() + header));
    }
  }
  // One scan per coefficient of each colour component: 190 scans, past the limit.
  Write(dir / (std::to_string(n++) + "-scan-per-coefficient.jpg"),
        orvalo::test::EncodeJpeg(image, {75, JpegColor::Rgb, true, true}));
  // Every orientation, in both byte orders, on a picture taller than a band of the
  // turn; and one whose Exif block is cut short.
  const QImage tall = orvalo::test::PhotoLikeImage(9, 300, 4);
  // Encoded once: the eight orientation seeds hold the same picture data and differ only in their
  // Exif block.
  const Bytes tallJpeg = orvalo::test::EncodeJpeg(tall, {60, JpegColor::Rgb, false, false});
  for (std::uint16_t value = 1; value <= 8; ++value) {
    // Each orientation is written once, the odd ones little-endian and the even ones big-endian,
    // so 5 comes in one byte order and 6 in the other.
    const bool bigEndian = value % 2 == 0;
    Write(dir / (std::to_string(n++) + "-orientation-" + std::to_string(value) + ".jpg"),
          orvalo::test::WithApp1(tallJpeg, CameraExif(bigEndian, value).Build()));
  }
  // The 20 bytes kept below are the 6-byte Exif mark, the 8-byte TIFF header and 6 more. A
  // directory of three entries takes 2 + 3 * 12 + 4 = 42 bytes, so it cannot be whole.
  const Bytes exif = CameraExif(false, 6).Build();
  Write(dir / (std::to_string(n++) + "-exif-cut.jpg"),
        orvalo::test::WithApp1(orvalo::test::EncodeJpeg(image),
                               Bytes(exif.begin(), exif.begin() + 20)));
  // Joins the CMYK conversion with a turn: orientation 7 swaps the sides, so the 33 x 17 picture
  // stands upright as 17 x 33.
  Write(dir / (std::to_string(n++) + "-cmyk-turned.jpg"),
        orvalo::test::WithApp1(
            orvalo::test::EncodeJpeg(image, {75, JpegColor::AdobeCmyk, false, false}, cmyk),
            CameraExif(true, 7).Build()));
}

// The blocks are written bare, without a JPEG round them, because ExifFuzzer.cpp takes its whole
// input as the data of the marker.
void WriteExifBlocks(const std::filesystem::path& dir) {
  int n = 0;
  const auto put = [&](const std::string& name, const Bytes& block) {
    Write(dir / (std::to_string(n++) + "-" + name + ".exif"), block);
  };
  // These four orientations are the plain turns, without mirroring, each in both byte orders.
  for (std::uint16_t value : {1, 3, 6, 8}) {
    put("ii-" + std::to_string(value), CameraExif(false, value).Build());
    put("mm-" + std::to_string(value), CameraExif(true, value).Build());
  }
  ExifBlock loop = CameraExif(true, 6);
  // Offsets count from the TIFF header, which is 8 bytes long, so the link to the next directory
  // points right behind that header instead of further on. A reader that follows links needs a
  // bound to end here.
  loop.nextDirectory = 8;
  put("loop", loop.Build());
  ExifBlock overstated = CameraExif(false, 6);
  // States 65535 entries where three are stored. At 12 bytes each that claims 786420 bytes, far
  // more than the block holds.
  overstated.statedEntries = 0xFFFF;
  put("overstated", overstated.Build());
  ExifBlock hugeCount = CameraExif(false, 6);
  // Entry 1 is the orientation. Multiplied by the 2 bytes of a TIFF SHORT, this count no longer
  // fits 32 bits and would wrap to 0xFFFFFFFE.
  hugeCount.entries[1].count = 0xFFFFFFFF;
  put("huge-count", hugeCount.Build());
  ExifBlock outside = CameraExif(true, 6);
  // Lies 16 bytes below the end of the 32-bit range, so a bounds check that adds in 32 bits wraps:
  // 0xFFFFFFF0 + 42 gives 26, which looks like a place inside the block.
  outside.directoryOffset = 0xFFFFFFF0;
  put("outside", outside.Build());
  const Bytes thumbnail = orvalo::test::EncodeJpeg(orvalo::test::PhotoLikeImage(16, 12, 5));
  for (bool bigEndian : {false, true}) {
    put(bigEndian ? "mm-thumbnail" : "ii-thumbnail",
        orvalo::test::WithThumbnail(CameraExif(bigEndian, 6), thumbnail).Build());
  }
  ExifBlock thumbnailOutside = orvalo::test::WithThumbnail(CameraExif(false, 1), thumbnail);
  // The index relies on the order in which WithThumbnail fills the second directory; if that order
  // changes, another entry is altered here. The value is again so high that adding a length of 16
  // or more wraps in 32 bits.
  thumbnailOutside.secondEntries[2].value = 0xFFFFFFF0;
  put("thumbnail-outside", thumbnailOutside.Build());
}

// A settings file as a default set writes it: `options` as they stand, then the
// 200 slots of both lists, "Null" each.
std::string DefaultSet(const std::string& options, const std::string& lineEnd) {
  // `options` must bring its own line ends, the last one included, or the [JpegConfig] header
  // would join the last option's line.
  std::string text = "[Options]" + lineEnd + options;
  for (const char* section : {"JpegConfig", "WavConfig"}) {
    text += std::string("[") + section + "]" + lineEnd;
    for (int slot = 1; slot <= 200; ++slot) {
      text += "Name" + std::to_string(slot) + "=Null" + lineEnd;
    }
  }
  return text;
}

void WriteIniSeeds(const std::filesystem::path& dir) {
  // One write for the fuzzer to apply, in the order in which Split in IniFuzzer.cpp reads its
  // fields.
  struct IniSeedWrite {
    std::string section, key, value;
  };
  struct Seed {
    const char* name;
    std::string text;
    std::vector<IniSeedWrite> writes;
  };
  const std::string saver = DefaultSet(
      "Sound=0\nStatus=0\nSeq=1\nColor=4\nPicdis=4\nTime=2\nHeight=25\nWidth=25\n", "\n");
  // Unlike the saver's set, this one ends its lines with CR LF and has Repeat but no Seq. The
  // write of Seq in "dialog-ok" therefore adds a key, while its write of Sound replaces a value.
  const std::string dialog = DefaultSet(
      "Sound=0\r\nStatus=0\r\nRepeat=0\r\nTime=2\r\nColor=4\r\nPicdis=4\r\n"
      "Height=25\r\nWidth=25\r\n",
      "\r\n");
  // The fuzzer applies at most kMaxWrites, 8, writes per input; the longest list here has 5. No
  // field may hold a NUL byte, as that ends a field. In "refused-value" the write with the line
  // break comes second, behind a plain one, so that a group write has something to hold back.
  const Seed seeds[] = {
      {"saver-add-picture",
       saver,
       {{"Options", "Status", "1"}, {"JpegConfig", "Name4", "/home/ann/My Pictures/a b.jpg"}}},
      {"dialog-ok",
       dialog,
       {{"Options", "Sound", "1"},
        {"Options", "Seq", "0"},
        {"Options", "Color", "2"},
        {"Options", "Height", "5000"},
        {"WavConfig", "Name1", "/music/\xE6\x97\xA5.mid"}}},
      {"hand-edited",
       "\xEF\xBB\xBF; comment\r\n[ options ]\r\n  COLOR = \"2\" \r\n#Sound=1\n[broken\n"
       "Name1=v\r\r\r\n\n[JpegConfig] note\nName1=Null\nname1=second\n[JPEGCONFIG]\n"
       "Name1=dup\nName2='q'",
       {{"JpegConfig", "name1", " spaced "},
        {"Options", "Color", "4"},
        {"New Section", "k", "'q'"},
        {"jpegconfig", "Name3", "a=b=c"}}},
      {"refused-value", saver, {{"Options", "Color", "2"}, {"JpegConfig", "Name1", "a\nb"}}},
      {"refused-names",
       "[S]\nk=1\n",
       {{"S", "a=b", "x"}, {"S", "[x", "x"}, {"S", ";c", "x"}, {"S\r", "k", "x"}}},
      {"carriage-returns",
       "[S]\r\nk=v\r\r\r\nz=0\r\n[T]\nx=\r",
       {{"S", "z", "1"}, {"T", "y", "v\r"}, {"S", "k", "\r"}, {"U", "u", "a\rb"}}},
      {"no-line-end", "[A]\na=1", {{"A", "b", "2"}, {"B", "c", "3"}, {"A", "a", ""}}},
      {"cr-only",
       "[Options]\rColor=2\rSound= 1 \r\r[JpegConfig]\rName1=/a b.jpg\rName2=Null",
       {{"Options", "Status", "1"}, {"JpegConfig", "Name2", "x"}, {"New", "k", "v\r"}}},
      {"empty", "", {{"", "", ""}, {" S ", " k ", "\"\""}}},
      {"integers",
       "[Options]\nColor=0x2\nPicdis=$FF\nTime=+5\nHeight=-2147483648\nWidth=$FFFFFFFF\n"
       "Sound= 7\nSeq=2x\n",
       {{"Options", "Time", "0X1f"}}},
  };
  int n = 0;
  for (const Seed& seed : seeds) {
    std::string input = seed.text;
    input.push_back('\0');
    for (const IniSeedWrite& write : seed.writes) {
      // Section, key, value is the order Split expects, and it takes the fields in threes, so one
      // field more or less would shift the writes behind it.
      for (const std::string* field : {&write.section, &write.key, &write.value}) {
        input += *field;
        // The last field needs its NUL too. For the write {"A", "a", ""} the closing NUL is the
        // only trace of the empty value; without it Split finds two fields instead of three and
        // drops the write.
        input.push_back('\0');
      }
    }
    Write(dir / (std::to_string(n++) + "-" + seed.name + ".ini"),
          Bytes(input.begin(), input.end()));
  }
}

// A seed of the rows fuzzer: the choice byte, then the file.
void WriteRowsSeed(const std::filesystem::path& path, std::uint8_t choice, const Bytes& file) {
  // The braces make a list of one byte. With parentheses `choice` would be taken as a length, and
  // 0 would give no byte at all.
  Bytes seed{choice};
  seed.insert(seed.end(), file.begin(), file.end());
  Write(path, seed);
}

// A small picture with a little of everything: colours that vary along both sides,
// and transparency along one.
QImage SeedImage(int width, int height) {
  // `width` must be at least 2, as the alpha divides by width - 1. Alpha runs from 0 in the left
  // column to 255 in the right one; at width 14, column 7 has 7 * 255 / 13 = 137. Red and green
  // divide by the full side and stay below 255.
  QImage image(width, height, QImage::Format_RGBA8888);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.setPixelColor(
          x, y, QColor(x * 255 / width, y * 255 / height, (x * y) % 256, x * 255 / (width - 1)));
    }
  }
  return image;
}

// Encodes in memory through Qt. A format Qt has no writer for leaves the result empty.
Bytes Saved(const QImage& image, const char* format) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return Bytes(data.begin(), data.end());
}

void WritePngs(const std::filesystem::path& dir) {
  const QImage image = SeedImage(kWidth * 2, kHeight * 2);
  QImage wide = image.convertToFormat(QImage::Format_RGB888);
  // Only labels the pixels as Display P3 without converting them; Qt writes the label into the PNG
  // as a colour profile.
  wide.setColorSpace(QColorSpace::DisplayP3);
  ExifBlock exif = CameraExif(true, 6);
  // Build puts the 6-byte Exif mark of a JPEG marker first. A PNG eXIf chunk starts at the TIFF
  // header, so the "exif" seed below leaves those 6 bytes out.
  const Bytes block = exif.Build();
  const struct {
    const char* name;
    Bytes file;
  } seeds[] = {
      {"rgb", Saved(image.convertToFormat(QImage::Format_RGB888), "PNG")},
      {"rgba", Saved(image, "PNG")},
      {"grey", Saved(image.convertToFormat(QImage::Format_Grayscale8), "PNG")},
      {"palette", Saved(image.convertToFormat(QImage::Format_Indexed8), "PNG")},
      {"rgba16", Saved(image.convertToFormat(QImage::Format_RGBA64), "PNG")},
      {"icc", Saved(wide, "PNG")},
      {"exif", orvalo::test::WithPngChunk(Saved(image, "PNG"), "eXIf",
                                          Bytes(block.begin() + 6, block.end()))},
  };
  for (const auto& seed : seeds) {
    // Each file goes out twice, as in rgb-0.png and rgb-3.png, which differ only in their first
    // byte. These names carry no running number, so the seed names must differ from each other.
    for (std::uint8_t choice : {0, 3}) {
      WriteRowsSeed(dir / (std::string(seed.name) + "-" + std::to_string(choice) + ".png"), choice,
                    seed.file);
    }
  }
}

// A GIF of a 16-colour frame at (left, top) on a larger screen.
Bytes EncodeGif(bool interlaced, int transparent, int left, int top) {
  // The screen is larger by just the offset, so the frame ends at its bottom right corner: at (2,
  // 1) a 7 x 5 frame lies on a 9 x 6 screen. A `transparent` of -1 stands for no transparent
  // colour.
  return orvalo::test::EncodeGif({QSize(kWidth + left, kHeight + top),
                                  QRect(left, top, kWidth, kHeight), interlaced, transparent});
}

void WriteGifs(const std::filesystem::path& dir) {
  const struct {
    const char* name;
    Bytes file;
  } seeds[] = {
      {"plain", EncodeGif(false, -1, 0, 0)},
      {"interlaced", EncodeGif(true, -1, 0, 0)},
      {"transparent-offset", EncodeGif(false, 5, 2, 1)},
  };
  for (const auto& seed : seeds) {
    for (std::uint8_t choice : {0, 3}) {
      WriteRowsSeed(dir / (std::string(seed.name) + "-" + std::to_string(choice) + ".gif"), choice,
                    seed.file);
    }
  }
}

void WriteWebps(const std::filesystem::path& dir) {
  const QImage image = SeedImage(kWidth * 2, kHeight * 2);
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  // Shared by the encoder calls and `keep`. In each call below the encoder runs first, as an
  // argument, and sets `out`; `keep` sees the new pointer because it captures by reference.
  std::uint8_t* out = nullptr;
  const auto keep = [&](const char* name, std::size_t size) {
    for (std::uint8_t choice : {0, 3}) {
      WriteRowsSeed(dir / (std::string(name) + "-" + std::to_string(choice) + ".webp"), choice,
                    Bytes(out, out + size));
    }
    // The buffer was allocated by libwebp and has to go back through its own function. `out`
    // dangles from here until the next encoder call sets it.
    WebPFree(out);
  };
  // The stride has to be passed because QImage pads rows to 4 bytes: 14 RGB pixels are 42 bytes,
  // but the next row starts at 44.
  keep("lossy", WebPEncodeRGB(rgb.constBits(), rgb.width(), rgb.height(),
                              static_cast<int>(rgb.bytesPerLine()), 60, &out));
  keep("lossy-alpha", WebPEncodeRGBA(image.constBits(), image.width(), image.height(),
                                     static_cast<int>(image.bytesPerLine()), 60, &out));
  keep("lossless-alpha", WebPEncodeLosslessRGBA(image.constBits(), image.width(), image.height(),
                                                static_cast<int>(image.bytesPerLine()), &out));
  // Large enough that a lossy frame is decoded in several bands of rows.
  const QImage tall = SeedImage(320, 640);
  const QImage tallRgb = tall.convertToFormat(QImage::Format_RGB888);
  keep("lossy-tall", WebPEncodeRGB(tallRgb.constBits(), tallRgb.width(), tallRgb.height(),
                                   static_cast<int>(tallRgb.bytesPerLine()), 30, &out));
  keep("lossy-alpha-tall", WebPEncodeRGBA(tall.constBits(), tall.width(), tall.height(),
                                          static_cast<int>(tall.bytesPerLine()), 30, &out));
}

// Called by libheif from heif_context_write, with the `Bytes` given there as `userdata`. It
// appends, so the file may arrive in one piece or several.
heif_error AppendHeif(heif_context*, const void* data, size_t size, void* userdata) {
  auto* out = static_cast<Bytes*>(userdata);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
  return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// A small HEIF file of `compression`, `side` pixels square, turned by `orientation`,
// or nothing when no encoder for it is installed. libheif writes a picture smaller
// than its encoder's blocks as a grid of one tile cut to size, one of 64 pixels as
// one coded picture.
Bytes EncodeHeif(heif_compression_format compression, bool alpha, int side = 16,
                 heif_orientation orientation = heif_orientation_normal) {
  const QImage image =
      SeedImage(side, side)
          .convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  Bytes out;
  // Without an encoder for the format `out` stays empty, and so it does when encoding fails;
  // WriteHeifs takes an empty result as a seed to leave out.
  if (heif_context_get_encoder_for_format(context, compression, &encoder).code == heif_error_Ok) {
    heif_image* picture = nullptr;
    heif_image_create(side, side, heif_colorspace_RGB,
                      alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &picture);
    heif_image_add_plane(picture, heif_channel_interleaved, side, side, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
    // Copied row by row because both sides may pad their rows, and differently: libheif states its
    // stride, while constScanLine finds the row on the Qt side. Only the pixels are copied, 48
    // bytes for 16 RGB pixels.
    for (int y = 0; y < side; ++y) {
      std::memcpy(plane + y * stride, image.constScanLine(y),
                  static_cast<std::size_t>(side) * (alpha ? 4 : 3));
    }
    heif_encoder_set_lossy_quality(encoder, 50);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = orientation;
    heif_writer writer{1, AppendHeif};
    if (heif_context_encode_image(context, picture, encoder, options, nullptr).code ==
        heif_error_Ok) {
      heif_context_write(context, &writer, &out);
    }
    heif_encoding_options_free(options);
    heif_image_release(picture);
    heif_encoder_release(encoder);
  }
  // Released last, as the encoder was obtained through this context and the writing needs it. It
  // is also reached when no encoder was found.
  heif_context_free(context);
  return out;
}

void WriteHeifs(const std::filesystem::path& dir) {
  // Has to come before the table, whose initialisers already encode the pictures.
  heif_init(nullptr);
  // In the grid seeds four tiles of 64 pixels cover 128 x 128. An output of 121 x 100 cuts off 7
  // columns and 28 rows; one of 900 x 700 leaves most of the canvas without a tile.
  const struct {
    const char* name;
    Bytes file;
  } seeds[] = {
      {"hevc", EncodeHeif(heif_compression_HEVC, false)},
      {"hevc-alpha", EncodeHeif(heif_compression_HEVC, true)},
      {"hevc-one-coded", EncodeHeif(heif_compression_HEVC, false, 64)},
      {"hevc-one-coded-turned", EncodeHeif(heif_compression_HEVC, false, 64,
                                           heif_orientation_rotate_90_cw_then_flip_horizontally)},
      {"av1", EncodeHeif(heif_compression_AV1, false)},
      // Grids of four tiles, cut by the output size, and on a canvas they do not
      // cover.
      {"grid", orvalo::test::HeifGridFile(
                   {SeedImage(64, 64), SeedImage(64, 64), SeedImage(64, 64), SeedImage(64, 64)}, 2,
                   2, QSize(121, 100))},
      {"grid-canvas", orvalo::test::HeifGridFile({SeedImage(64, 64), SeedImage(64, 64),
                                                  SeedImage(64, 64), SeedImage(64, 64)},
                                                 2, 2, QSize(900, 700))},
  };
  for (const auto& seed : seeds) {
    // A missing encoder costs only its own seeds and the program still ends with success. Written
    // anyway, the seed would be a lone choice byte.
    if (seed.file.empty()) {
      std::fprintf(stderr, "no encoder for the %s seed\n", seed.name);
      continue;
    }
    for (std::uint8_t choice : {0, 3}) {
      WriteRowsSeed(dir / (std::string(seed.name) + "-" + std::to_string(choice) + ".heif"), choice,
                    seed.file);
    }
  }
}

// Appends the low `bytes` bytes of `value`, lowest first, and drops the rest. `bytes` may be 4 at
// most, the width of the value. 22050, or 0x5622, in two bytes gives 22 56.
void PutLittle(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

// A RIFF chunk: a four-character id, the size of the body in 4 bytes, the body. The size leaves
// out the 8 bytes before the body.
std::string Chunk(const std::string& id, const std::string& body) {
  std::string chunk = id;
  PutLittle(chunk, static_cast<std::uint32_t>(body.size()), 4);
  return chunk + body;
}

// WAV files of a few frames in each encoding and size the loader takes, and with
// the metadata chunks it reads: a sampler with a loop, an INFO list, an ID3 tag.
void WriteWaveSeeds(const std::filesystem::path& dir) {
  // The fields of a WAV format chunk that the seeds vary; byte rate and frame size are worked out
  // from them below.
  struct Format {
    const char* name;
    std::uint32_t tag, channels, rate, bits;
    std::uint32_t subTag;  // for the extensible tag 0xFFFE
  };
  const Format formats[] = {
      {"pcm16-mono", 1, 1, 22050, 16, 0},
      {"pcm8-stereo", 1, 2, 8000, 8, 0},
      {"pcm24", 1, 2, 48000, 24, 0},
      {"pcm32", 1, 1, 44100, 32, 0},
      {"float32", 3, 2, 44100, 32, 0},
      {"float64", 3, 1, 96000, 64, 0},
      {"alaw", 6, 1, 8000, 8, 0},
      {"mulaw", 7, 1, 8000, 8, 0},
      {"extensible", 0xFFFE, 6, 48000, 16, 1},
  };
  // The fixed part of a sampler chunk is 36 bytes, with the number of loops at offset 28. One loop
  // record of 24 bytes follows, and its start 2 and end 6 lie within the 8 frames of samples
  // written below.
  std::string sampler(36, '\0');
  sampler[28] = 1;  // one loop
  sampler += std::string(8, '\0') + std::string("\x02\0\0\0\x06\0\0\0", 8) + std::string(8, '\0');
  // Texts with NUL bytes inside are built with an explicit length, since a plain literal would end
  // at the first NUL. A changed text needs its length changed too.
  const std::string extras[] = {
      "",
      Chunk("smpl", sampler),
      Chunk("LIST", std::string("INFOINAM\x06\0\0\0Title\0IART\x04\0\0\0Ann\0", 30)),
      Chunk("id3 ", std::string("ID3\x03\0\0\0\0\0\x0bTIT2\0\0\0\x01\0\0\0", 21)),
  };
  int n = 0;
  // Each format is written once with each of the four extras, 36 files in all. The four share a
  // name and differ by number: 0-pcm16-mono.wav has no extra, 1-pcm16-mono.wav the sampler.
  for (const Format& f : formats) {
    for (const std::string& extra : extras) {
      std::string format;
      PutLittle(format, f.tag, 2);
      PutLittle(format, f.channels, 2);
      PutLittle(format, f.rate, 4);
      // Bytes per second, multiplied before the division by 8: 48000 * 2 * 24 / 8 = 288000. The
      // next field is the bytes per frame, 6 for the same format.
      PutLittle(format, f.rate * f.channels * f.bits / 8, 4);
      PutLittle(format, f.channels * f.bits / 8, 2);
      PutLittle(format, f.bits, 2);
      if (f.tag == 0xFFFE) {
        // The size of what follows in the extensible format: 2 bytes of valid bits, 4 of channel
        // mask, and 16 of sub-format, of which `subTag` fills the first 4. The mask 0x3F has six
        // bits set, one for each of the 6 channels.
        PutLittle(format, 22, 2);
        PutLittle(format, f.bits, 2);
        PutLittle(format, 0x3F, 4);
        PutLittle(format, f.subTag, 4);
        format += std::string("\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71", 12);
      }
      std::string samples;
      // Eight frames of samples, so 48 bytes for 24-bit stereo and 8 for 8-bit mono.
      for (std::uint32_t i = 0; i < 8 * f.channels * f.bits / 8; ++i) {
        samples.push_back(static_cast<char>(i * 37));
      }
      // The format comes first and the samples last, with the extra chunk between them, so a
      // loader has to read or step over it to reach the samples.
      const std::string body = "WAVE" + Chunk("fmt ", format) + extra + Chunk("data", samples);
      const std::string file = Chunk("RIFF", body);
      Write(dir / (std::to_string(n++) + "-" + f.name + ".wav"), Bytes(file.begin(), file.end()));
    }
  }
}

}  // namespace

// The boxes of a sampling seed (DrawnFuzzer.cpp) on a 40 x 30 screen: one box over
// the screen, stretched; the picture at its own size, centred; a small stretched
// box beside one the picture's size, cut to part of the screen.
const Bytes kDrawnLayouts[] = {
    {39, 29, 0, 1, 16, 16, 40, 30},
    {39, 29, 0, 2, 0, 0, 0, 0},
    {39, 29, 1, 5, 20, 18, 25, 17, 3, 2, 30, 20, 6, 0, 0, 0, 0, 5, 4, 35, 26},
};

// Seeds of the sampling fuzzer: JPEG files to make of every pair of largest
// sampling factors, in several widths and codings, and the picture files of the
// other readers' seeds in `root`.
void WriteDrawnSeeds(const std::filesystem::path& root) {
  const std::filesystem::path dir = root / "drawn";
  std::filesystem::create_directories(dir);
  int n = 0;
  // A way of coding the JPEG to make: the name goes only into the file name, the two numbers into
  // the seed.
  struct Coding {
    const char* name;
    std::uint8_t flags;
    std::uint8_t restart;
  };
  const Coding codings[] = {{"baseline", 0, 0},        {"progressive", 1, 0}, {"arithmetic", 2, 1},
                            {"restart-mcus", 4, 0x82}, {"grey", 8, 0},        {"rgb", 16, 2}};
  const std::uint8_t widths[] = {1, 2, 3, 17, 64};
  for (int maxH = 1; maxH <= 4; ++maxH) {
    for (int maxV = 1; maxV <= 4; ++maxV) {
      for (const std::uint8_t width : widths) {
        // Chosen by the running number, so codings and layouts take turns instead of multiplying
        // the 80 seeds. Six codings against five widths bring each pair together within 30 seeds.
        // As 3 divides 6, a coding keeps its layout: "baseline" gets the first one each time.
        const Coding& coding = codings[static_cast<std::size_t>(n) % std::size(codings)];
        const Bytes& layout = kDrawnLayouts[static_cast<std::size_t>(n) % std::size(kDrawnLayouts)];
        // The first byte tells the two kinds of seed apart: 0 here, before the description of a
        // JPEG to make, and 1 below, before a picture file.
        Bytes seed{0};
        seed.insert(seed.end(), layout.begin(), layout.end());
        // Width and sampling factors are stored less one, so a width of 64 is the byte 63 and a
        // factor of 4 the byte 3.
        const Bytes jpeg = {static_cast<std::uint8_t>(width - 1),
                            96,
                            coding.flags,
                            coding.restart,
                            60,
                            static_cast<std::uint8_t>(maxH - 1),
                            static_cast<std::uint8_t>(maxV - 1),
                            0,
                            0,
                            0,
                            0};
        seed.insert(seed.end(), jpeg.begin(), jpeg.end());
        // The start value 7 * maxH + maxV differs for each pair of factors, since maxV stays below
        // 7: it runs from 8 for 1x1 to 32 for 4x4. The cast wraps larger sums to a byte.
        for (int i = 0; i < 48; ++i) {
          seed.push_back(static_cast<std::uint8_t>(i * 29 + maxH * 7 + maxV));
        }
        // `n` moves on only here, after it has chosen coding and layout, so the number in the name
        // also tells which ones were used.
        Write(dir / (std::to_string(n++) + "-made-" + std::to_string(maxH) + "x" +
                     std::to_string(maxV) + "-" + std::to_string(width) + "-" + coding.name),
              seed);
      }
    }
  }
  // The rows fuzzers' seeds begin with their choice byte; the others are files.
  const std::pair<const char*, bool> folders[] = {{"bmp", false}, {"jpeg", false}, {"png", true},
                                                  {"gif", true},  {"webp", true},  {"heif", true}};
  for (const auto& [folder, choice] : folders) {
    // Takes whatever the folder holds, files of an earlier run included. The order of a directory
    // walk is not specified, so a file's number and layout can differ from run to run.
    for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
      std::FILE* in = std::fopen(entry.path().c_str(), "rb");
      if (in == nullptr) {
        continue;
      }
      Bytes file;
      // `c` is an int so that a byte 0xFF stays distinct from EOF; in a char the reading could
      // stop at such a byte.
      for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) {
        file.push_back(static_cast<std::uint8_t>(c));
      }
      std::fclose(in);
      // Takes off the byte WriteRowsSeed put in front, so that the picture file starts at its own
      // signature again.
      if (choice && !file.empty()) {
        file.erase(file.begin());
      }
      const Bytes& layout = kDrawnLayouts[static_cast<std::size_t>(n) % std::size(kDrawnLayouts)];
      Bytes seed{1};
      seed.insert(seed.end(), layout.begin(), layout.end());
      seed.insert(seed.end(), file.begin(), file.end());
      Write(dir / (std::to_string(n++) + "-" + entry.path().filename().string()), seed);
    }
  }
}

// Takes exactly one argument; anything else prints the usage and returns 2. Folders that exist
// already are kept, and files of the same name in them are overwritten.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::filesystem::create_directories(root / "bmp");
  std::filesystem::create_directories(root / "jpeg");
  std::filesystem::create_directories(root / "ini");
  std::filesystem::create_directories(root / "exif");
  std::filesystem::create_directories(root / "wave");
  WriteBitmaps(root / "bmp");
  WriteJpegs(root / "jpeg");
  WriteIniSeeds(root / "ini");
  WriteExifBlocks(root / "exif");
  for (const char* format : {"png", "gif", "webp", "heif"}) {
    std::filesystem::create_directories(root / format);
  }
  WritePngs(root / "png");
  WriteGifs(root / "gif");
  WriteWebps(root / "webp");
  WriteHeifs(root / "heif");
  WriteWaveSeeds(root / "wave");
  // Has to stay last: it reads back the files the bitmap, JPEG, PNG, GIF, WebP and HEIF writers
  // put under `root`, and makes its own folder.
  WriteDrawnSeeds(root);
  return 0;
}
