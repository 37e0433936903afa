// The PNG, GIF, WebP and HEIF readers against each format's reference decoder, on
// files the test makes with the formats' own tools; their failures; the colour
// conversion of embedded ICC profiles against Little CMS's own tools.

#include <gtest/gtest.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColorSpace>
#include <QImage>
#include <QTransform>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs/Exception.h"
#include "platform/picture/Picture.h"
#include "tests/picture/PictureFixtures.h"
#include "tests/support/TempDir.h"

namespace orvalo {
namespace {

using test::Bytes;
using test::ReadBytes;
using test::WriteBytes;

// ReadNetpbm, ReadPngComposed and Load are given this colour, and kPngToPnm spells the same one as
// rgb:0a/c8/3c. The two must change together, or the PNG cases with transparency would be compared
// against another background.
constexpr QRgb kBackground = 0xFF0AC83C;

// Runs one of the formats' tools, which must succeed.
void RunTool(const std::string& command) {
  ASSERT_TRUE(test::Shell(command)) << command;
}

// Keeps the shell from splitting or expanding a path. The path itself must hold no single quote,
// which would end the quoting early.
std::string Quote(const std::string& path) {
  return "'" + path + "'";
}

// Reads a netpbm file as the reference tools write it: P6 of 8 or 16 bits, or P7
// with 3 or 4 channels of 8 bits; 4 channels are composed over `background` as the
// readers compose them. A null image when it is none of these.
QImage ReadNetpbm(const std::string& path, QRgb background) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic;
  // P6 has no depth field, so depth starts at 3. The zeros make a file that is missing or has
  // another magic fail the range check below.
  int width = 0, height = 0, depth = 3, maxval = 0;
  if (magic == "P6") {
    in >> width >> height >> maxval;
    // Takes exactly the one whitespace byte that ends the header. Skipping whitespace with >> here
    // could swallow samples whose values happen to be whitespace codes, and shift everything after
    // them.
    in.get();
  } else if (magic == "P7") {
    std::string key;
    // A P7 header is a list of keys and values up to ENDHDR. Keys other than the four below,
    // TUPLTYPE for one, are read with their value and dropped.
    while (in >> key && key != "ENDHDR") {
      std::string value;
      in >> value;
      if (key == "WIDTH") width = std::stoi(value);
      if (key == "HEIGHT") height = std::stoi(value);
      if (key == "DEPTH") depth = std::stoi(value);
      if (key == "MAXVAL") maxval = std::stoi(value);
    }
    in.get();
  }
  if (width <= 0 || height <= 0 || (maxval != 255 && maxval != 65535) || depth < 3 || depth > 4) {
    return QImage();
  }
  const int sampleBytes = maxval == 255 ? 1 : 2;
  std::vector<std::uint8_t> data(static_cast<std::size_t>(width) * height * depth * sampleBytes);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // A read that ends short sets the stream's fail state, so a truncated reference becomes a null
  // image and not one with zeros at its end.
  if (!in) {
    return QImage();
  }
  QImage image(width, height, QImage::Format_RGB888);
  std::size_t at = 0;
  // Gives the next sample as 8 bits and moves `at` past it. Samples of 16 bits are stored high
  // byte first and are rounded to nearest: 65535 gives 255, and 32768 gives (32768 * 255 + 32767)
  // / 65535 = 128.
  const auto sample = [&] {
    unsigned v = data[at++];
    if (sampleBytes == 2) {
      v = v << 8 | data[at++];
      v = (v * 255 + 32767) / 65535;
    }
    return v;
  };
  const unsigned back[3] = {static_cast<unsigned>(qRed(background)),
                            static_cast<unsigned>(qGreen(background)),
                            static_cast<unsigned>(qBlue(background))};
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      // Alpha starts at 255, so pictures of three channels pass through the formula below
      // unchanged: (c * 255 + 127) / 255 is c again for 0 to 255.
      unsigned c[4] = {0, 0, 0, 255};
      for (int i = 0; i < depth; ++i) c[i] = sample();
      // Rounded blend of straight, not premultiplied, colour. For colour 200, alpha 128 and
      // background 10 it is (25600 + 1270 + 127) / 255 = 105. ReadPngComposed uses the same
      // formula, so both kinds of reference round alike.
      for (int i = 0; i < 3; ++i) {
        row[3 * x + i] =
            static_cast<std::uint8_t>((c[i] * c[3] + back[i] * (255 - c[3]) + 127) / 255);
      }
    }
  }
  return image;
}

// A PNG, as Qt reads it, composed over `background` into 24 bits.
QImage ReadPngComposed(const std::string& path, QRgb background) {
  QImage image(QString::fromStdString(path));
  if (image.isNull()) {
    return image;
  }
  QImage composed(image.size(), QImage::Format_RGB888);
  composed.fill(QColor::fromRgb(background));
  // RGBA8888 holds straight alpha in the byte order R, G, B, A whatever the PNG's own layout was,
  // which is what the blend below needs. A PNG without alpha gets 255 and keeps its colours.
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  for (int y = 0; y < image.height(); ++y) {
    const std::uint8_t* from = rgba.constScanLine(y);
    std::uint8_t* to = composed.scanLine(y);
    for (int x = 0; x < image.width(); ++x, from += 4, to += 3) {
      const unsigned a = from[3];
      const unsigned back[3] = {static_cast<unsigned>(qRed(background)),
                                static_cast<unsigned>(qGreen(background)),
                                static_cast<unsigned>(qBlue(background))};
      for (int i = 0; i < 3; ++i) {
        to[i] = static_cast<std::uint8_t>((from[i] * a + back[i] * (255 - a) + 127) / 255);
      }
    }
  }
  return composed;
}

// The largest difference of one channel of one pixel; 256 for images of different
// sizes.
int LargestDifference(const QImage& a, const QImage& b) {
  // Two null images have equal sizes, so the second test is needed: without it two failed loads
  // would count as a perfect match with a difference of 0.
  if (a.size() != b.size() || a.isNull()) {
    return 256;
  }
  const QImage x = a.convertToFormat(QImage::Format_RGB888);
  const QImage y = b.convertToFormat(QImage::Format_RGB888);
  int largest = 0;
  for (int row = 0; row < x.height(); ++row) {
    const std::uint8_t* p = x.constScanLine(row);
    const std::uint8_t* q = y.constScanLine(row);
    // Compares the pixel bytes and leaves out the padding QImage puts after them. A row of 61
    // pixels has 183 bytes of colour in a line of 184, and the last byte has no defined value.
    for (int i = 0; i < 3 * x.width(); ++i) {
      largest = std::max(largest, std::abs(int{p[i]} - int{q[i]}));
    }
  }
  return largest;
}

QImage Load(const std::string& path, QRgb background = kBackground) {
  TPicture picture;
  picture.LoadFromFile(path, DecodeLimits(), background);
  EXPECT_EQ(picture.Image().format(), QImage::Format_RGB888);
  return picture.Image();
}

// A source picture with transparency that varies over it, so that composition
// over the background shows.
QImage TransparentImage(int width, int height) {
  QImage image = test::PhotoLikeImage(width, height, 7).convertToFormat(QImage::Format_RGBA8888);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      // Alpha rises from 0 in the first column to 255 in the last: at width 61, column 30 gets 30
      // * 255 / 60 = 127. The width must be at least 2, or this divides by zero. The test of given
      // backgrounds relies on column 0 being fully transparent.
      row[4 * x + 3] = static_cast<std::uint8_t>(x * 255 / (width - 1));
    }
  }
  return image;
}

// One row of the table that most tests here loop over. `name` is more than a label:
// TransparentPixelsShowTheBackgroundGiven skips names that contain "lossy", so renaming a case can
// change what is tested. `tolerance` is the largest channel difference allowed against the
// reference decoder.
struct FormatCase {
  const char* name;
  const char* file;       // made in the test folder
  const char* source;     // "opaque.png" or "alpha.png"
  std::string make;       // $IN and $OUT stand for the source and the file
  std::string reference;  // the reference decoder, writing $REF
  const char* referenceFile;
  int tolerance;
};

// Replaces every occurrence of the three keys by the quoted value. "convert $IN PNG24:$OUT"
// becomes "convert '/t/a.png' PNG24:'/t/b.png'", where the shell joins the prefix and the quoted
// path into one word.
std::string Substitute(std::string command, const std::string& in, const std::string& out,
                       const std::string& ref) {
  for (const auto& [key, value] :
       {std::pair<std::string, std::string>{"$IN", in}, {"$OUT", out}, {"$REF", ref}}) {
    // The search starts again from the beginning after each replacement, so a value must not
    // contain its own key, or the loop would not end.
    for (std::size_t at; (at = command.find(key)) != std::string::npos;) {
      command.replace(at, key.size(), Quote(value));
    }
  }
  return command;
}

// In the reference commands $OUT is the input, namely the file that `make` wrote. Here pngtopnm
// does the blending itself, so ReadNetpbm has no alpha left to apply.
const std::string kPngToPnm = "pngtopnm -mix -background=rgb:0a/c8/3c $OUT > $REF";

// The cases made from alpha.png allow a difference of 1, since two decoders may round the blend
// differently, and so does 16-bit RGB, where samples are reduced to 8 bits. The others must match
// exactly, lossy ones included, because both sides decode the same coded data.
const FormatCase kFormats[] = {
    {"PNG, 8-bit RGB", "rgb.png", "opaque.png", "convert $IN PNG24:$OUT", kPngToPnm, "ref.ppm", 0},
    {"PNG, 8-bit RGBA", "rgba.png", "alpha.png", "convert $IN PNG32:$OUT", kPngToPnm, "ref.ppm", 1},
    {"PNG, 16-bit RGB", "rgb16.png", "opaque.png", "convert $IN -depth 16 PNG48:$OUT", kPngToPnm,
     "ref.ppm", 1},
    {"PNG, 16-bit RGBA", "rgba16.png", "alpha.png", "convert $IN -depth 16 PNG64:$OUT", kPngToPnm,
     "ref.ppm", 1},
    {"PNG, palette", "palette.png", "opaque.png", "convert $IN -colors 200 PNG8:$OUT", kPngToPnm,
     "ref.ppm", 0},
    {"PNG, grey", "grey.png", "opaque.png", "convert $IN -colorspace Gray $OUT", kPngToPnm,
     "ref.ppm", 0},
    {"PNG, interlaced", "interlaced.png", "alpha.png", "convert $IN -interlace PNG PNG32:$OUT",
     kPngToPnm, "ref.ppm", 1},
    {"GIF", "plain.gif", "opaque.png", "convert $IN $OUT", "giftopnm $OUT > $REF", "ref.ppm", 0},
    {"GIF, interlaced", "interlaced.gif", "opaque.png", "convert $IN -interlace GIF $OUT",
     "giftopnm $OUT > $REF", "ref.ppm", 0},
    {"WebP, lossy", "lossy.webp", "opaque.png", "cwebp -quiet -q 80 $IN -o $OUT",
     "dwebp -quiet $OUT -ppm -o $REF", "ref.ppm", 0},
    {"WebP, lossless with alpha", "lossless.webp", "alpha.png",
     "cwebp -quiet -lossless -exact $IN -o $OUT", "dwebp -quiet $OUT -pam -o $REF", "ref.pam", 1},
    {"WebP, lossy with alpha", "lossy-alpha.webp", "alpha.png", "cwebp -quiet -q 70 $IN -o $OUT",
     "dwebp -quiet $OUT -pam -o $REF", "ref.pam", 1},
    {"HEIC", "photo.heic", "opaque.png", "heif-enc -q 80 $IN -o $OUT", "heif-convert $OUT $REF",
     "ref.png", 0},
    {"HEIC with alpha", "alpha.heic", "alpha.png", "heif-enc -q 80 $IN -o $OUT",
     "heif-convert $OUT $REF", "ref.png", 1},
    {"AVIF", "photo.avif", "opaque.png", "heif-enc -A -q 80 $IN -o $OUT", "heif-convert $OUT $REF",
     "ref.png", 0},
};

class PictureFormats : public testing::Test {
 protected:
  // Several tests hard-code the size 61 x 37. Its odd sides leave partial blocks and padded rows
  // at the edges, and its unequal sides make a quarter turn visible in the size alone.
  void SetUp() override {
    test::PhotoLikeImage(61, 37, 3).save(QString::fromStdString(dir_.File("opaque.png")));
    TransparentImage(61, 37).save(QString::fromStdString(dir_.File("alpha.png")));
  }

  // Makes the case's file; gives its path.
  std::string Make(const FormatCase& c) {
    const std::string out = dir_.File(c.file);
    RunTool(Substitute(c.make, dir_.File(c.source), out, ""));
    return out;
  }

  QImage Reference(const FormatCase& c) {
    const std::string ref = dir_.File(c.referenceFile);
    std::filesystem::remove(ref);
    RunTool(Substitute(c.reference, "", dir_.File(c.file), ref));
    return std::string(c.referenceFile).ends_with(".png") ? ReadPngComposed(ref, kBackground)
                                                          : ReadNetpbm(ref, kBackground);
  }

  // The pixels of the PPM file `ppm` as tificc converts them to sRGB from `profile`,
  // given to them in a TIFF file.
  QImage TificcFrom(const std::string& ppm, const Bytes& profile) {
    WriteBytes(dir_.File("profile.icc"), profile);
    RunTool("convert " + Quote(ppm) + " -profile " + Quote(dir_.File("profile.icc")) + " " +
            Quote(dir_.File("profiled.tif")));
    RunTool("tificc -t1 " + Quote(dir_.File("profiled.tif")) + " " +
            Quote(dir_.File("tificc.tif")));
    RunTool("convert " + Quote(dir_.File("tificc.tif")) + " " + Quote(dir_.File("tificc.ppm")));
    return ReadNetpbm(dir_.File("tificc.ppm"), kBackground);
  }

  test::TempDir dir_;
};

TEST_F(PictureFormats, EachFormatDecodesAsItsReferenceDecoder) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    const std::string path = Make(c);
    const QImage reference = Reference(c);
    // Stops the test when the reference tool failed or wrote something unreadable, since a null
    // image has another size.
    ASSERT_EQ(reference.size(), QSize(61, 37));
    const QImage image = Load(path);
    EXPECT_LE(LargestDifference(image, reference), c.tolerance);
  }
}

TEST_F(PictureFormats, TransparentPixelsShowTheBackgroundGiven) {
  // The left column is fully transparent in the sources.
  for (const FormatCase& c : kFormats) {
    // Lossy coding may change the alpha of the first column a little, so the background would not
    // show there exactly.
    if (std::string(c.source) != "alpha.png" ||
        std::string(c.name).find("lossy") != std::string::npos) {
      continue;
    }
    SCOPED_TRACE(c.name);
    const std::string path = Make(c);
    // Three different backgrounds over one file show that the colour passed in is used, and not a
    // fixed one.
    for (const QRgb background : {0xFFFFFFFFu, 0xFF000000u, kBackground}) {
      const QImage image = Load(path, background);
      ASSERT_FALSE(image.isNull());
      EXPECT_EQ(image.pixel(0, 5) & 0xFFFFFF, background & 0xFFFFFF);
    }
  }
}

TEST_F(PictureFormats, TallLossyWebpFilesDecodeAsDwebpDoes) {
  // Decoded a band of rows at a time, whatever the in-loop filter's delay; alpha
  // that changes from row to row, unfiltered or filtered, coded or stored.
  test::PhotoLikeImage(523, 811, 5).save(QString::fromStdString(dir_.File("tall.png")));
  QImage translucent = test::PhotoLikeImage(523, 811, 6).convertToFormat(QImage::Format_RGBA8888);
  for (int y = 0; y < translucent.height(); ++y) {
    std::uint8_t* row = translucent.scanLine(y);
    for (int x = 0; x < translucent.width(); ++x) {
      row[4 * x + 3] = static_cast<std::uint8_t>((x + 3 * y) % 256);
    }
  }
  translucent.save(QString::fromStdString(dir_.File("tall-alpha.png")));
  struct Case {
    const char* name;
    const char* source;
    const char* options;
    int tolerance;
  };
  const Case cases[] = {
      {"strong filter", "tall.png", "-q 80", 0},
      {"simple filter", "tall.png", "-q 80 -nostrong", 0},
      {"unfiltered", "tall.png", "-q 80 -f 0", 0},
      {"with alpha", "tall-alpha.png", "-q 70", 1},
      {"with alpha, its plane filtered at best", "tall-alpha.png", "-q 70 -alpha_filter best", 1},
      {"with alpha stored uncoded", "tall-alpha.png", "-q 70 -alpha_method 0", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File("tall.webp");
    RunTool(std::string("cwebp -quiet ") + c.options + " " + Quote(dir_.File(c.source)) + " -o " +
            Quote(path));
    RunTool("dwebp -quiet " + Quote(path) + " -pam -o " + Quote(dir_.File("tall.pam")));
    const QImage reference = ReadNetpbm(dir_.File("tall.pam"), kBackground);
    ASSERT_EQ(reference.size(), QSize(523, 811));
    EXPECT_LE(LargestDifference(Load(path), reference), c.tolerance);
  }
}

TEST_F(PictureFormats, ALossyFirstFrameLiesOnItsAnimationsCanvas) {
  // A 301 x 613 first frame at (40, 60) on the 400 x 700 canvas its second frame
  // fills; the canvas around the first frame shows the background.
  test::PhotoLikeImage(301, 613, 8).save(QString::fromStdString(dir_.File("first.png")));
  test::PhotoLikeImage(400, 700, 9).save(QString::fromStdString(dir_.File("second.png")));
  for (const char* name : {"first", "second"}) {
    RunTool("cwebp -quiet -q 80 " + Quote(dir_.File(std::string(name) + ".png")) + " -o " +
            Quote(dir_.File(std::string(name) + ".webp")));
  }
  const std::string animation = dir_.File("animation.webp");
  RunTool("webpmux -frame " + Quote(dir_.File("first.webp")) + " +100+40+60 -frame " +
          Quote(dir_.File("second.webp")) + " +100 -o " + Quote(animation));
  RunTool("dwebp -quiet " + Quote(dir_.File("first.webp")) + " -ppm -o " +
          Quote(dir_.File("first.ppm")));
  QImage expected(400, 700, QImage::Format_RGB888);
  expected.fill(QColor::fromRgb(kBackground));
  const QImage first = ReadNetpbm(dir_.File("first.ppm"), kBackground);
  ASSERT_EQ(first.size(), QSize(301, 613));
  for (int y = 0; y < first.height(); ++y) {
    for (int x = 0; x < first.width(); ++x) {
      expected.setPixel(40 + x, 60 + y, first.pixel(x, y));
    }
  }
  EXPECT_EQ(LargestDifference(Load(animation), expected), 0);
}

// A GIF whose frame covers part of its screen, with a transparent colour.
TEST_F(PictureFormats, AGifFrameLiesOnItsScreenAndItsTransparentColourShowsTheBackground) {
  const std::string gif = dir_.File("frame.gif");
  // A 4 x 4 red square with a transparent centre, at (3, 2) on a 10 x 8 screen.
  RunTool(
      "convert -size 4x4 xc:red -fill '#00ff00' -draw 'point 1,1' -transparent '#00ff00' "
      "-page 10x8+3+2 " +
      Quote(gif));
  const QImage image = Load(gif);
  ASSERT_EQ(image.size(), QSize(10, 8));
  EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, kBackground & 0xFFFFFF);
  EXPECT_EQ(image.pixel(3, 2) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(4, 3) & 0xFFFFFF, kBackground & 0xFFFFFF);
  EXPECT_EQ(image.pixel(6, 5) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(7, 6) & 0xFFFFFF, kBackground & 0xFFFFFF);
}

TEST_F(PictureFormats, BrokenAndCutShortFilesOfEachKindFail) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    const Bytes file = ReadBytes(Make(c));
    // Keeps the cuts below inside the file: `keep` must not exceed its size, and size - 12 must
    // not wrap round.
    ASSERT_GT(file.size(), 64u);
    const std::string ext = std::filesystem::path(c.file).extension().string();
    std::vector<std::pair<std::string, Bytes>> broken;
    // The cuts fall near the signature, in the early headers, in the middle and just before the
    // end. For a PNG the last 12 bytes are the IEND chunk, so that cut leaves the pixel data whole
    // and must still fail.
    for (const std::size_t keep :
         {std::size_t{12}, std::size_t{40}, file.size() / 2, file.size() - 12}) {
      broken.emplace_back("cut to " + std::to_string(keep),
                          Bytes(file.begin(), file.begin() + keep));
    }
    // The signature kept, everything after it scrambled.
    Bytes scrambled = file;
    // The first 16 bytes stay, which covers the signatures of these formats, so the right reader
    // is chosen and has to fail by itself. The index makes the change vary by position: a run of
    // zeros from byte 16 becomes 16, 17, 18 and so on.
    for (std::size_t i = 16; i < scrambled.size(); ++i) {
      scrambled[i] = static_cast<std::uint8_t>(scrambled[i] * 31 + i);
    }
    broken.emplace_back("scrambled", scrambled);
    for (const auto& [what, bytes] : broken) {
      SCOPED_TRACE(what);
      const std::string path = dir_.File("broken" + ext);
      WriteBytes(path, bytes);
      TPicture picture;
      EXPECT_THROW(picture.LoadFromFile(path), Exception);
      // A failed load must leave a new picture empty, not with a kind set and no usable image.
      EXPECT_EQ(picture.Kind(), GraphicKind::None);
    }
  }
}

TEST_F(PictureFormats, ANameOfAnotherKindDoesNotMatter) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    const std::string path = Make(c);
    const std::string misnamed = dir_.File("misnamed.bmp");
    // The cases share one misnamed file, and copy_file would fail on the second of them without
    // overwrite_existing. The name says bitmap, so a correct load shows that the contents decide.
    std::filesystem::copy_file(path, misnamed, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(LargestDifference(Load(misnamed), Load(path)), 0);
  }
}

TEST_F(PictureFormats, APictureAboveThePixelCapFails) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    const std::string path = Make(c);
    TPicture picture;
    DecodeLimits limits;
    limits.maxPixels = 61 * 37 - 1;
    EXPECT_THROW(picture.LoadFromFile(path, limits), Exception);
    limits.maxPixels = 61 * 37;
    EXPECT_NO_THROW(picture.LoadFromFile(path, limits));
  }
}

TEST_F(PictureFormats, ExifInPngAndWebpTurnsThePicture) {
  struct Orientations {
    std::uint16_t value;
    QTransform turn;
  };
  const Orientations orientations[] = {
      {1, QTransform()},
      {3, QTransform().rotate(180)},
      {6, QTransform().rotate(90)},
      {8, QTransform().rotate(270)},
  };
  const QImage source = test::PhotoLikeImage(61, 37, 3).convertToFormat(QImage::Format_RGB888);
  source.save(QString::fromStdString(dir_.File("plain.png")));
  RunTool("cwebp -quiet -lossless " + Quote(dir_.File("plain.png")) + " -o " +
          Quote(dir_.File("plain.webp")));
  for (const Orientations& o : orientations) {
    for (const bool bigEndian : {false, true}) {
      SCOPED_TRACE(testing::Message() << "orientation " << o.value << (bigEndian ? " MM" : " II"));
      test::ExifBlock block;
      block.bigEndian = bigEndian;
      block.entries = {test::OrientationEntry(o.value)};
      const Bytes exif = block.Build();
      const Bytes tiff(exif.begin() + 6, exif.end());
      const QImage expected = source.transformed(o.turn);

      // Before the image data, and after it, where libpng reads it only at the end.
      for (const bool atEnd : {false, true}) {
        WriteBytes(dir_.File("turned.png"),
                   test::WithPngChunk(ReadBytes(dir_.File("plain.png")), "eXIf", tiff, atEnd));
        EXPECT_EQ(LargestDifference(Load(dir_.File("turned.png")), expected), 0)
            << (atEnd ? "PNG, eXIf last" : "PNG");
      }
      // A late chunk whose CRC does not hold is passed over.
      Bytes damaged = test::WithPngChunk(ReadBytes(dir_.File("plain.png")), "eXIf", tiff, true);
      damaged[damaged.size() - 13] ^= 0xFF;
      WriteBytes(dir_.File("turned.png"), damaged);
      EXPECT_EQ(LargestDifference(Load(dir_.File("turned.png")), source), 0) << "PNG, bad CRC";

      WriteBytes(dir_.File("exif.bin"), tiff);
      RunTool("webpmux -set exif " + Quote(dir_.File("exif.bin")) + " " +
              Quote(dir_.File("plain.webp")) + " -o " + Quote(dir_.File("turned.webp")));
      EXPECT_EQ(LargestDifference(Load(dir_.File("turned.webp")), expected), 0) << "WebP";
    }
  }
}

// Callback for heif_context_write. It appends, so the output may come in several pieces, and
// `userdata` must point to the Bytes that collect them.
heif_error AppendHeif(heif_context*, const void* data, size_t size, void* userdata) {
  auto* out = static_cast<Bytes*>(userdata);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
  return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// The colour code points a HEIC file's nclx box gives.
struct CodePoints {
  heif_color_primaries primaries = heif_color_primaries_ITU_R_BT_709_5;
  heif_transfer_characteristics transfer = heif_transfer_characteristic_IEC_61966_2_1;
};

// How a HEIC file is coded: turned by its transforms (irot, imir) as the Exif
// `orientation` would turn it, its colours described by `points`, `matrix` and
// `fullRange`, its chroma subsampled as `chroma` says (x265's "420", "422",
// "444"), `bits` deep, or grey (luma alone).
struct HeicCoding {
  heif_orientation orientation = heif_orientation_normal;
  CodePoints points;
  heif_matrix_coefficients matrix = heif_matrix_coefficients_ITU_R_BT_601_6;
  bool fullRange = true;
  const char* chroma = "420";
  int bits = 8;
  bool grey = false;
};

// `image` as a HEIC file coded as `coding` says, written by libheif's encoder.
Bytes EncodeHeic(const QImage& image, const HeicCoding& coding) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  Bytes out;
  if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code ==
      heif_error_Ok) {
    heif_image* picture = nullptr;
    const int top = (1 << coding.bits) - 1;
    const auto sample = [&](std::uint8_t* plane, int stride, int x, int y, int value) {
      if (coding.bits > 8) {
        const auto wide = static_cast<std::uint16_t>((value * top + 127) / 255);
        std::memcpy(plane + y * stride + 2 * x, &wide, 2);
      } else {
        plane[y * stride + x] = static_cast<std::uint8_t>(value);
      }
    };
    if (coding.grey) {
      heif_image_create(rgb.width(), rgb.height(), heif_colorspace_monochrome,
                        heif_chroma_monochrome, &picture);
      heif_image_add_plane(picture, heif_channel_Y, rgb.width(), rgb.height(), coding.bits);
      int stride = 0;
      std::uint8_t* plane = heif_image_get_plane(picture, heif_channel_Y, &stride);
      for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
          sample(plane, stride, x, y, qGray(rgb.pixel(x, y)));
        }
      }
    } else if (coding.bits == 8) {
      heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                        &picture);
      heif_image_add_plane(picture, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
      int stride = 0;
      std::uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
      for (int y = 0; y < rgb.height(); ++y) {
        std::memcpy(plane + y * stride, rgb.constScanLine(y), 3 * rgb.width());
      }
    } else {
      heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_444, &picture);
      const heif_channel channels[] = {heif_channel_R, heif_channel_G, heif_channel_B};
      for (int c = 0; c < 3; ++c) {
        heif_image_add_plane(picture, channels[c], rgb.width(), rgb.height(), coding.bits);
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(picture, channels[c], &stride);
        for (int y = 0; y < rgb.height(); ++y) {
          for (int x = 0; x < rgb.width(); ++x) {
            sample(plane, stride, x, y, rgb.constScanLine(y)[3 * x + c]);
          }
        }
      }
    }
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_encoder_set_parameter_string(encoder, "chroma", coding.chroma);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = coding.orientation;
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    heif_nclx_color_profile_set_color_primaries(nclx, coding.points.primaries);
    heif_nclx_color_profile_set_transfer_characteristics(nclx, coding.points.transfer);
    heif_nclx_color_profile_set_matrix_coefficients(nclx, coding.matrix);
    nclx->full_range_flag = coding.fullRange ? 1 : 0;
    heif_image_set_nclx_color_profile(picture, nclx);
    options->output_nclx_profile = nclx;
    // Otherwise no nclx box is written at all.
    options->macOS_compatibility_workaround_no_nclx_profile = 0;
    if (heif_context_encode_image(context, picture, encoder, options, nullptr).code ==
        heif_error_Ok) {
      heif_writer writer{1, AppendHeif};
      heif_context_write(context, &writer, &out);
    }
    heif_encoding_options_free(options);
    heif_nclx_color_profile_free(nclx);
    heif_image_release(picture);
    heif_encoder_release(encoder);
  }
  heif_context_free(context);
  return out;
}

// The same, written to `path` by a child process: the encoder keeps memory it
// never frees, which the leak checker would count against the test.
bool WriteHeic(const std::string& path, const QImage& image, const HeicCoding& coding) {
  const pid_t child = fork();
  if (child == 0) {
    const Bytes heic = EncodeHeic(image, coding);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(heic.data()),
              static_cast<std::streamsize>(heic.size()));
    out.close();
    _exit(heic.empty() || !out ? 1 : 0);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// libheif's own decode of `heic`, by heif-convert; with `nearest`, its chroma
// upsampled to the nearest sample, as the reader converts the pictures it decodes
// itself, where the tool lets that be chosen (older releases do nothing else).
QImage HeifConvert(const std::string& heic, const std::string& png, bool nearest) {
  static const bool choosesUpsampling =
      std::system("heif-convert --help 2>&1 | grep -q -- --chroma-upsampling") == 0;
  std::filesystem::remove(png);
  RunTool(std::string("heif-convert ") + (nearest && choosesUpsampling ? "-C nn " : "") +
          Quote(heic) + " " + Quote(png));
  return ReadPngComposed(png, kBackground);
}

// Whether libheif writes a picture of `size` as one coded picture, which the
// reader decodes itself, and not cut to size from a larger one (a grid of one
// tile, or a clean aperture), which libheif decodes.
bool OneCodedPicture(QSize size) {
  return size.width() % 2 == 0 && size.height() % 2 == 0 && size.width() >= 64 &&
         size.height() >= 64;
}

// Both kinds of picture OneCodedPicture tells apart.
TEST_F(PictureFormats, HeifTransformsTurnThePictureAsHeifConvertDoes) {
  const heif_orientation orientations[] = {heif_orientation_rotate_90_cw,
                                           heif_orientation_rotate_180,
                                           heif_orientation_flip_horizontally,
                                           heif_orientation_flip_vertically,
                                           heif_orientation_rotate_90_cw_then_flip_horizontally,
                                           heif_orientation_rotate_90_cw_then_flip_vertically,
                                           heif_orientation_rotate_270_cw};
  for (const QSize size : {QSize(61, 37), QSize(100, 66)}) {
    const QImage source = test::PhotoLikeImage(size.width(), size.height(), 3);
    for (const heif_orientation orientation : orientations) {
      SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height() << ", orientation "
                                      << static_cast<int>(orientation));
      const std::string path = dir_.File("turned.heic");
      HeicCoding coding;
      coding.orientation = orientation;
      ASSERT_TRUE(WriteHeic(path, source, coding)) << "no HEVC encoder";
      const QImage reference =
          HeifConvert(path, dir_.File("turned-ref.png"), OneCodedPicture(size));
      const QImage image = Load(path);
      EXPECT_EQ(image.size(), static_cast<int>(orientation) >= 5 ? size.transposed() : size);
      EXPECT_LE(LargestDifference(image, reference), 1);
    }
  }
}

// Coded pictures of every chroma subsampling, depth, matrix and range the reader
// converts itself, against libheif's own conversion.
TEST_F(PictureFormats, HeifPicturesOfEachCodingShowAsHeifConvertShowsThem) {
  struct Case {
    const char* name;
    HeicCoding coding;
  };
  const auto coded = [](const char* chroma, int bits, heif_matrix_coefficients matrix,
                        bool fullRange, bool grey = false) {
    HeicCoding coding;
    coding.chroma = chroma;
    coding.bits = bits;
    coding.matrix = matrix;
    coding.fullRange = fullRange;
    coding.grey = grey;
    return coding;
  };
  const Case cases[] = {
      {"4:2:0, BT.601", coded("420", 8, heif_matrix_coefficients_ITU_R_BT_601_6, true)},
      {"4:2:0, BT.601, limited range",
       coded("420", 8, heif_matrix_coefficients_ITU_R_BT_601_6, false)},
      {"4:2:0, BT.709, limited range",
       coded("420", 8, heif_matrix_coefficients_ITU_R_BT_709_5, false)},
      {"4:2:2, BT.709", coded("422", 8, heif_matrix_coefficients_ITU_R_BT_709_5, true)},
      {"4:4:4, BT.2020",
       coded("444", 8, heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance, true)},
      {"4:2:0, 10 bits", coded("420", 10, heif_matrix_coefficients_ITU_R_BT_601_6, true)},
      {"4:4:4, 10 bits, limited range",
       coded("444", 10, heif_matrix_coefficients_ITU_R_BT_709_5, false)},
      {"grey", coded("420", 8, heif_matrix_coefficients_ITU_R_BT_601_6, true, true)},
  };
  // One coded picture, and one cut to size (OneCodedPicture) whose last column and
  // row have chroma of their own.
  for (const Case& c : cases) {
    for (const QSize size : {QSize(100, 66), QSize(101, 67)}) {
      const QImage source = test::PhotoLikeImage(size.width(), size.height(), 5);
      SCOPED_TRACE(testing::Message() << c.name << ", " << size.width() << " x " << size.height());
      const std::string path = dir_.File("coded.heic");
      ASSERT_TRUE(WriteHeic(path, source, c.coding)) << "no HEVC encoder";
      const QImage reference = HeifConvert(path, dir_.File("coded-ref.png"), OneCodedPicture(size));
      ASSERT_EQ(reference.size(), source.size());
      // Deeper samples libheif cuts to 8 bits in its own decode, where heif-convert
      // writes them at 16 bits, which the reference's reader rounds.
      const int tolerance = !OneCodedPicture(size) && c.coding.bits > 8 ? 3 : 1;
      EXPECT_LE(LargestDifference(Load(path), reference), tolerance);
    }
  }
}

// Saturated colours, where wide-gamut profiles differ most from sRGB.
QImage SaturatedImage() {
  QImage image(48, 32, QImage::Format_RGB888);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Hue runs from 0 to 359 over the 48 columns. Down the 32 rows saturation falls from 255 to
      // 131 and value from 255 to 193. With more than 64 rows saturation would become negative,
      // which fromHsv does not accept.
      image.setPixelColor(x, y, QColor::fromHsv(x * 359 / 47, 255 - y * 4, 255 - y * 2));
    }
  }
  return image;
}

test::JpegOptions BestQuality() {
  test::JpegOptions options;
  options.quality = 100;
  return options;
}

// What test::RgbProfile needs to build a profile: the xyY chromaticities of red, green and blue,
// and the exponent of the tone curve.
struct ProfileCase {
  const char* name;
  cmsCIExyYTRIPLE primaries;
  double gamma;
};

const ProfileCase kProfiles[] = {
    {"Display P3", {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, 2.2},
    {"Adobe RGB", {{0.640, 0.330, 1}, {0.210, 0.710, 1}, {0.150, 0.060, 1}}, 563.0 / 256},
};

TEST_F(PictureFormats, AJpegProfileConvertsAsJpgiccDoes) {
  const QImage source = SaturatedImage();
  const Bytes plain = test::EncodeJpeg(source, BestQuality());
  WriteBytes(dir_.File("plain.jpg"), plain);
  const QImage unconverted = Load(dir_.File("plain.jpg"));
  for (const ProfileCase& p : kProfiles) {
    SCOPED_TRACE(p.name);
    const Bytes profile = test::RgbProfile(p.primaries, p.gamma, p.name);
    // In one marker, and split over several as large profiles are.
    for (const std::size_t chunkBytes : {std::size_t{65519}, std::size_t{100}}) {
      SCOPED_TRACE(chunkBytes);
      const std::string path = dir_.File("profiled.jpg");
      WriteBytes(path,
                 test::WithIccProfile(plain, profile, test::IccChunksOf(profile, chunkBytes)));
      RunTool("jpgicc -t1 -q100 " + Quote(path) + " " + Quote(dir_.File("jpgicc.jpg")));
      const QImage reference = Load(dir_.File("jpgicc.jpg"));
      const QImage converted = Load(path);
      EXPECT_LE(LargestDifference(converted, reference), 6);
      // The conversion shows: without it the colours are far off.
      EXPECT_GE(LargestDifference(unconverted, reference), 20);
    }
  }
}

TEST_F(PictureFormats, PngWebpAndHeifProfilesConvertAsTificcDoes) {
  const QImage source = SaturatedImage();
  for (const ProfileCase& p : kProfiles) {
    SCOPED_TRACE(p.name);
    const Bytes profile = test::RgbProfile(p.primaries, p.gamma, p.name);
    QImage tagged = source;
    tagged.setColorSpace(QColorSpace::fromIccProfile(QByteArray(
        reinterpret_cast<const char*>(profile.data()), static_cast<qsizetype>(profile.size()))));
    const std::string png = dir_.File("profiled.png");
    ASSERT_TRUE(tagged.save(QString::fromStdString(png)));
    // The same pixels as a TIFF file with the same profile, converted by tificc.
    source.save(QString::fromStdString(dir_.File("source.ppm")));
    const QImage reference = TificcFrom(dir_.File("source.ppm"), profile);
    EXPECT_LE(LargestDifference(Load(png), reference), 1) << "PNG";
    EXPECT_GE(LargestDifference(source, reference), 20);

    // Lossless WebP with the profile in its ICCP chunk.
    const std::string webp = dir_.File("profiled.webp");
    RunTool("cwebp -quiet -lossless -exact " + Quote(dir_.File("source.ppm")) + " -o " +
            Quote(dir_.File("plain.webp")));
    RunTool("webpmux -set icc " + Quote(dir_.File("profile.icc")) + " " +
            Quote(dir_.File("plain.webp")) + " -o " + Quote(webp));
    EXPECT_LE(LargestDifference(Load(webp), reference), 1) << "WebP";

    // HEIC's colours are coded with less detail than the pixels, too coarse for
    // tificc's: heif-convert's PNG carries the same profile and converts the same
    // once read, and the same file without the profile is far off.
    const std::string heic = dir_.File("profiled.heic");
    RunTool("heif-enc -L " + Quote(png) + " -o " + Quote(heic));
    RunTool("heif-convert " + Quote(heic) + " " + Quote(dir_.File("heic-ref.png")));
    const QImage heicImage = Load(heic);
    EXPECT_EQ(LargestDifference(heicImage, Load(dir_.File("heic-ref.png"))), 0) << "HEIC";
    source.save(QString::fromStdString(dir_.File("plain.png")));
    RunTool("heif-enc -L " + Quote(dir_.File("plain.png")) + " -o " +
            Quote(dir_.File("plain.heic")));
    EXPECT_GE(LargestDifference(heicImage, Load(dir_.File("plain.heic"))), 20) << "HEIC";
  }
}

TEST_F(PictureFormats, HeifCodePointsConvertAsTificcDoes) {
  const QImage source = SaturatedImage();
  const std::string plain = dir_.File("plain.heic");
  ASSERT_TRUE(WriteHeic(plain, source, {}));
  // The pixels as stored: the code points below change none of them.
  const QImage stored = Load(plain);
  stored.save(QString::fromStdString(dir_.File("stored.ppm")));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  const auto* srgbCurve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb, cmsSigRedTRCTag));
  const cmsCIExyYTRIPLE p3 = kProfiles[0].primaries;
  const cmsCIExyYTRIPLE bt2020 = {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}};
  const struct {
    const char* name;
    CodePoints points;
    // The profile tificc converts the stored pixels from; empty: left as stored.
    Bytes reference;
  } cases[] = {
      {"Display P3, sRGB's curve",
       {heif_color_primaries_SMPTE_EG_432_1, heif_transfer_characteristic_IEC_61966_2_1},
       test::RgbProfile(p3, srgbCurve, "P3 sRGB curve")},
      {"Display P3, gamma 2.2",
       {heif_color_primaries_SMPTE_EG_432_1, heif_transfer_characteristic_ITU_R_BT_470_6_System_M},
       test::RgbProfile(p3, 2.2, "P3 gamma 2.2")},
      {"BT.2020, gamma 2.2",
       {heif_color_primaries_ITU_R_BT_2020_2_and_2100_0,
        heif_transfer_characteristic_ITU_R_BT_470_6_System_M},
       test::RgbProfile(bt2020, 2.2, "BT.2020 gamma 2.2")},
      {"sRGB", {}, {}},
      {"BT.2020 with PQ: HDR, left as stored",
       {heif_color_primaries_ITU_R_BT_2020_2_and_2100_0,
        heif_transfer_characteristic_ITU_R_BT_2100_0_PQ},
       {}},
  };
  cmsCloseProfile(srgb);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string heic = dir_.File("points.heic");
    HeicCoding coding;
    coding.points = c.points;
    ASSERT_TRUE(WriteHeic(heic, source, coding));
    const QImage loaded = Load(heic);
    if (c.reference.empty()) {
      EXPECT_EQ(LargestDifference(loaded, stored), 0);
      continue;
    }
    const QImage reference = TificcFrom(dir_.File("stored.ppm"), c.reference);
    EXPECT_LE(LargestDifference(loaded, reference), 1);
    EXPECT_GE(LargestDifference(stored, reference), 20) << "the conversion shows";
  }

  // Primaries libheif does not know (3 is reserved): left as stored. libheif still
  // hands over the description it made, which must not be lost (the leak checker
  // of the sanitizer build sees it).
  Bytes unknown = ReadBytes(plain);
  const std::string nclx = "nclx";
  const auto at = std::search(unknown.begin(), unknown.end(), nclx.begin(), nclx.end());
  ASSERT_NE(at, unknown.end());
  at[4] = 0;
  at[5] = 3;
  WriteBytes(dir_.File("unknown.heic"), unknown);
  EXPECT_EQ(LargestDifference(Load(dir_.File("unknown.heic")), stored), 0) << "reserved primaries";
}

TEST_F(PictureFormats, TheDialogsPreviewConvertsAsTheShowDoes) {
  const Bytes profile = test::RgbProfile(kProfiles[0].primaries, kProfiles[0].gamma, "Display P3");
  const std::string path = dir_.File("profiled.jpg");
  WriteBytes(path, test::WithIccProfile(test::EncodeJpeg(SaturatedImage(), BestQuality()), profile,
                                        test::IccChunksOf(profile, 65519)));
  QSize full;
  const QImage preview = LoadPreviewPicture(path, 0, &full);
  EXPECT_EQ(LargestDifference(preview, Load(path)), 0);
  WriteBytes(dir_.File("plain.jpg"), test::EncodeJpeg(SaturatedImage(), BestQuality()));
  EXPECT_GE(LargestDifference(preview, Load(dir_.File("plain.jpg"))), 20);
  WriteBytes(dir_.File("profile.icc"), profile);
  const std::string png = dir_.File("alpha-named.jpg");
  RunTool("convert " + Quote(dir_.File("alpha.png")) + " PNG32:" + Quote(png));
  EXPECT_EQ(LargestDifference(LoadPreviewPicture(png, 0, &full, kBackground), Load(png)), 0);
  EXPECT_EQ(full, QSize(61, 37));
}

}  // namespace
}  // namespace orvalo
