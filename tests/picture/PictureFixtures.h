#pragma once

#include <lcms2.h>

// Builders of small picture files for the reader tests, the fuzz seeds and the
// benchmarks: Windows bitmaps assembled byte by byte, and JPEG files written by
// libjpeg's compressor.

#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <string>
#include <vector>

namespace orvalo::test {

using Bytes = std::vector<std::uint8_t>;

// Replaces the contents of file `path` with `bytes`; throws when it cannot.
void WriteBytes(const std::string& path, const Bytes& bytes);

// The whole contents of file `path`; empty when it cannot be read.
Bytes ReadBytes(const std::string& path);

// ISO base media boxes, for HEIF files built by hand: `value` as `size` bytes,
// big-endian; a box of `type` around `payload`; a full box with its version and
// no flags; the parts one after another.
void Put(Bytes& out, std::uint64_t value, int size);
Bytes Box(const char* type, const Bytes& payload);
Bytes FullBox(const char* type, int version, const Bytes& payload);
Bytes Join(const std::vector<Bytes>& parts);

// Runs `command` through the shell, its output discarded (the formats' tools, for
// files to test with); whether it ended with status 0.
bool Shell(const std::string& command);

// Everything a bitmap file states, written as given (the builder checks nothing, so
// tests can state what a reader must refuse).
struct BmpFile {
  std::uint32_t headerBytes = 40;  // 12 writes the core header, others an information header
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: rows top-down (information headers only)
  std::uint16_t planes = 1;
  std::uint16_t bitsPerPixel = 24;
  std::uint32_t compression = 0;
  std::uint32_t colorsUsed = 0;
  // Palette entries as 0xRRGGBB, written 3 bytes each after a core header, 4 otherwise.
  std::vector<std::uint32_t> palette;
  // Red, green, blue masks: inside headers of 52 bytes or more, else after the header
  // when writeMasksAfterHeader is set.
  std::uint32_t masks[3] = {0, 0, 0};
  bool writeMasksAfterHeader = false;
  Bytes pixels;  // the pixel data as stored
  // Overrides the computed pixel data offset when not zero.
  std::uint32_t pixelOffset = 0;

  Bytes Build() const;
};

// Little-endian appends for hand-made data.
void Put16(Bytes& out, std::uint16_t value);
void Put32(Bytes& out, std::uint32_t value);
void Poke32(Bytes& out, std::size_t at, std::uint32_t value);

// Packs rows of values (`bits` each, 1 to 32) as uncompressed pixel data, rows in the
// order given, each padded to 4 bytes.
Bytes PackRows(const std::vector<std::vector<std::uint32_t>>& rows, int bits);

// Run-length encodes rows of palette indexes (RLE8 when bits is 8, RLE4 when 4), in
// the order given, with encoded runs, absolute runs, end of line and end of bitmap.
Bytes EncodeRunLength(const std::vector<std::vector<std::uint8_t>>& rows, int bits);

enum class JpegColor {
  Rgb,        // from an RGB image
  Grey,       // the image's green channel as a one-component picture
  Cmyk,       // CMYK samples, no Adobe marker
  AdobeCmyk,  // inverted CMYK samples with an Adobe marker, as image editors write
  AdobeYcck,  // the same stored as YCCK
};

struct JpegOptions {
  int quality = 90;
  JpegColor color = JpegColor::Rgb;
  bool progressive = false;
  // With progressive: one scan for the DC of all components, then one scan per AC
  // coefficient per component (1 + 63 x components scans).
  bool oneScanPerCoefficient = false;
  bool arithmetic = false;  // arithmetic instead of Huffman coding
  int restartRows = 0;      // restart markers every so many MCU rows (0: none)
};

// Encodes `rgb` (any format). For the CMYK kinds the samples come from `cmyk`
// instead: 4 bytes per pixel, C, M, Y, K ink amounts (255 = full ink), row after row.
Bytes EncodeJpeg(const QImage& rgb, const JpegOptions& options = {},
                 const std::vector<std::uint8_t>& cmyk = {});

// A GIF file of one 16-colour frame of `frame` pixels at `at` on a logical screen of
// `screen`; the pixel at (x, y) of the frame has index (x + 3 y) % 16, of colour
// (16 i, 255 - 16 i, 7 i). A `transparent` index of -1 is none.
struct GifOptions {
  QSize screen;
  QRect frame;
  bool interlaced = false;
  int transparent = -1;
};
Bytes EncodeGif(const GifOptions& options);

// A HEIF file whose primary picture is a grid of `columns` x `rows` HEVC tiles, cut
// to (or, past the tiles, spread to) `output`; the tiles' pictures are `tiles`, row
// by row, all of one size. The grid's data lies in idat, the tiles' in mdat.
Bytes HeifGridFile(const std::vector<QImage>& tiles, int columns, int rows, QSize output);

// A WebP file of `image` (any format), lossy at quality 80 or lossless, with its
// alpha channel when it has one.
Bytes EncodeWebp(const QImage& image, bool lossless);

// How EncodeLossyWebp codes a picture: its pixel data in 1 << partitionBits token
// partitions (0 to 3), and the in-loop filter, simple or strong.
struct LossyWebpCoding {
  int partitionBits = 0;
  bool simpleFilter = false;
};

// A lossy WebP file of `image` (any format) at quality 80, coded as `coding` says,
// with its alpha channel when it has one.
Bytes EncodeLossyWebp(const QImage& image, const LossyWebpCoding& coding);

// An animated WebP file on a canvas of `canvas`, its frames the pictures of the
// still WebP files `frames` (as EncodeWebp makes them) at their even places, in
// order, each shown for 100 ms.
struct WebpFrame {
  QPoint at;
  Bytes still;
};
Bytes WebpAnimation(QSize canvas, const std::vector<WebpFrame>& frames);

// The RGB a reader should give for ink amounts c, m, y, k (255 = full ink).
std::uint32_t CmykInkToRgb(int c, int m, int y, int k);

// A photo-like picture: smooth gradients with noise, the same for the same seed.
QImage PhotoLikeImage(int width, int height, std::uint32_t seed);

// A picture of noise `side` pixels square, which PNG's compression cannot make
// smaller: the largest file of its size a show may meet.
QImage NoiseImage(int side);

// Offset of the first byte after the start-of-scan header of a JPEG file, or 0.
std::size_t JpegScanDataOffset(const Bytes& jpeg);

// One entry of an image directory, written as given. The value field holds `value`
// in the block's byte order, a short one in its first two bytes.
struct TiffEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 3;  // 3: short, 4: long
  std::uint32_t count = 1;
  std::uint32_t value = 0;
};

// An Exif block as an APP1 marker holds it: "Exif", two zero bytes, then a TIFF
// header and one image directory, as stated (the builder checks nothing).
struct ExifBlock {
  bool bigEndian = false;  // "MM" instead of "II"
  std::uint16_t magic = 42;
  std::uint32_t directoryOffset = 8;  // from the TIFF header; 8: right after it
  std::vector<TiffEntry> entries;
  // Overrides the number of entries stated when not negative.
  int statedEntries = -1;
  std::uint32_t nextDirectory = 0;
  // A second directory, written right after the first when it has entries (point
  // nextDirectory at SecondDirectoryOffset() to link it), then `trailer`.
  std::vector<TiffEntry> secondEntries;
  Bytes trailer;

  // Offsets from the TIFF header, as Build lays the block out.
  std::uint32_t SecondDirectoryOffset() const;
  std::uint32_t TrailerOffset() const;
  Bytes Build() const;
};

// `block` with a second directory for the thumbnail `jpeg`, as cameras write it:
// compression 6 (JPEG), tag 0x0201 pointing at the trailer holding `jpeg` and tag
// 0x0202 its length, linked from the first directory.
ExifBlock WithThumbnail(ExifBlock block, const Bytes& jpeg);

// The Orientation entry (tag 0x0112, one short).
TiffEntry OrientationEntry(std::uint16_t value);

// `jpeg` with an APP1 marker holding `data` right after its start marker, where
// cameras write their Exif block.
Bytes WithApp1(const Bytes& jpeg, const Bytes& data);

// `jpeg` with `profile` in APP2 "ICC_PROFILE" markers right after its start
// marker, split into `chunks` chunks in order; `skip` leaves out the chunk of that
// number (counted from 1).
Bytes WithIccProfile(const Bytes& jpeg, const Bytes& profile, int chunks = 1, int skip = 0);

// The fewest chunks of at most `chunkBytes` that WithIccProfile splits `profile` in.
int IccChunksOf(const Bytes& profile, std::size_t chunkBytes);

// An RGB profile whose only way to the connection space is a lookup table of
// `points` a side (a version 2 lut16, as printer and scanner profiles carry): wide
// primaries and a 2.2 gamma, sampled into the table.
Bytes TableProfile(int points);

// An RGB profile of the given primaries and D65 white, with one gamma curve for all
// three channels, as Little CMS writes it.
Bytes RgbProfile(const cmsCIExyYTRIPLE& primaries, double gamma, const char* description);
// The same with `curve` for each channel.
Bytes RgbProfile(const cmsCIExyYTRIPLE& primaries, const cmsToneCurve* curve,
                 const char* description);

// `png` with a chunk of `type` (four letters) holding `data` right after its
// header chunk (or, with `atEnd`, right before its end chunk, after the image
// data), its CRC worked out.
Bytes WithPngChunk(const Bytes& png, const char* type, const Bytes& data, bool atEnd = false);

}  // namespace orvalo::test
