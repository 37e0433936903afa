// The grid sizes read from a HEIF file's boxes, on files built box by box: where
// the grid's data lies (in idat or in the file), both widths of its size fields,
// items of other kinds, and every cut of the file. A grid that claims more than the
// pixel cap is refused before libheif makes room for it. Grids of real tiles are
// decoded a tile at a time, with the pixels of libheif's whole decode. A picture of
// one coded HEVC image is found with what its decoder needs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs/Exception.h"
#include "platform/picture/DrawnSample.h"
#include "platform/picture/HeifGrid.h"
#include "platform/picture/HeifReader.h"
#include "platform/picture/ImageRows.h"
#include "platform/picture/PictureRows.h"
#include "tests/picture/PictureFixtures.h"
#include "tests/support/TempDir.h"

namespace orvalo {
namespace {

using test::Box;
using test::Bytes;
using test::FullBox;
using test::Join;
using test::Put;

// A grid's data: one tile, and the output size in 16 or 32 bits.
Bytes GridData(std::uint32_t width, std::uint32_t height, bool wide) {
  Bytes out = {0, static_cast<std::uint8_t>(wide ? 1 : 0), 0, 0};
  Put(out, width, wide ? 4 : 2);
  Put(out, height, wide ? 4 : 2);
  return out;
}

struct Item {
  std::uint16_t id;
  const char* type;
};

// A HEIF file whose item 1 has type `primaryType` and whose data, `data`, lies in
// idat (`inIdat`) or in the mdat box at the file's end; item 2, a tile, is listed
// too.
Bytes HeifFile(const char* primaryType, const Bytes& data, bool inIdat) {
  const Item items[] = {{1, primaryType}, {2, "hvc1"}};
  Bytes entries;
  Put(entries, 2, 2);
  for (const Item& item : items) {
    Bytes infe;
    Put(infe, item.id, 2);
    Put(infe, 0, 2);
    infe.insert(infe.end(), item.type, item.type + 4);
    infe.push_back(0);
    const Bytes box = FullBox("infe", 2, infe);
    entries.insert(entries.end(), box.begin(), box.end());
  }
  const Bytes ftyp = Box("ftyp", {'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1'});
  const Bytes hdlr =
      FullBox("hdlr", 0, {0, 0, 0, 0, 'p', 'i', 'c', 't', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const Bytes pitm = FullBox("pitm", 0, {0, 1});
  const Bytes iinf = FullBox("iinf", 0, entries);
  const Bytes idat = Box("idat", inIdat ? data : Bytes());
  // The iloc box's size before its offsets are known: version 1, 4-byte offsets
  // and lengths, no base offset; item 1 in idat (method 1) or in the file.
  const auto iloc = [&](std::uint64_t fileOffset) {
    Bytes body = {0x44, 0x00};
    Put(body, 2, 2);
    Put(body, 1, 2);
    Put(body, inIdat ? 1 : 0, 2);
    Put(body, 0, 2);
    Put(body, 1, 2);
    Put(body, inIdat ? 0 : fileOffset, 4);
    Put(body, data.size(), 4);
    Put(body, 2, 2);
    Put(body, 0, 2);
    Put(body, 0, 2);
    Put(body, 1, 2);
    Put(body, 0, 4);
    Put(body, 0, 4);
    return FullBox("iloc", 1, body);
  };
  const auto build = [&](std::uint64_t fileOffset) {
    const Bytes meta = FullBox("meta", 0, Join({hdlr, pitm, iinf, iloc(fileOffset), idat}));
    return Join({ftyp, meta, Box("mdat", inIdat ? Bytes() : data)});
  };
  const std::size_t mdatAt = build(0).size() - data.size() * (inIdat ? 0 : 1) - 8;
  return build(mdatAt + 8);
}

std::vector<std::pair<std::int64_t, std::int64_t>> SizesOf(const Bytes& file) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  for (const HeifGridSize& size : HeifGridSizes(file)) {
    out.emplace_back(size.width, size.height);
  }
  return out;
}

TEST(HeifGridSizes, AreReadWhereverTheGridsDataLies) {
  using Pairs = std::vector<std::pair<std::int64_t, std::int64_t>>;
  const struct {
    const char* name;
    Bytes file;
    Pairs expected;
  } cases[] = {
      {"in idat, 16-bit fields", HeifFile("grid", GridData(26742, 25392, false), true),
       Pairs{{26742, 25392}}},
      {"in the file, 32-bit fields", HeifFile("grid", GridData(70000, 3, true), false),
       Pairs{{70000, 3}}},
      {"no grid", HeifFile("hvc1", GridData(26742, 25392, false), true), Pairs{}},
      {"the grid's data cut short", HeifFile("grid", Bytes{0, 0, 0, 0, 0x68}, true), Pairs{}},
      {"not a HEIF file", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Pairs{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SizesOf(c.file), c.expected);
  }
}

TEST(HeifGridSizes, EveryCutOfAFileIsReadWithinIt) {
  // Under the sanitizers a read past a cut shows; here it is that each cut gives
  // either the grid or nothing.
  const Bytes file = HeifFile("grid", GridData(300, 200, true), false);
  for (std::size_t keep = 0; keep < file.size(); ++keep) {
    const auto sizes = SizesOf(Bytes(file.begin(), file.begin() + keep));
    EXPECT_TRUE(sizes.empty() || sizes == SizesOf(file)) << "cut to " << keep;
  }
}

class NoRows final : public PictureRows {
 public:
  QRgb Background() const override { return 0xFF000000; }
  void Begin(QSize, Orientation) override { begun = true; }
  bool Wants(int) const override { return true; }
  ColumnSpan Columns() const override { return {0, 1}; }
  void Row(int, const std::uint8_t*) override {}
  void End(std::uint8_t) override {}
  bool begun = false;
};

TEST(HeifGridSizes, AGridPastThePixelCapIsRefusedBeforeLibheifReadsIt) {
  // 26742 x 25392 pixels in the eight bytes of a grid: libheif would make room for
  // about 680 MB of it before it looked at a tile.
  for (const bool inIdat : {true, false}) {
    SCOPED_TRACE(inIdat ? "in idat" : "in the file");
    const Bytes file = HeifFile("grid", GridData(26742, 25392, false), inIdat);
    NoRows rows;
    try {
      ReadHeif(file, rows, DecodeLimits{});
      ADD_FAILURE() << "the file was read";
    } catch (const Exception& e) {
      EXPECT_THAT(e.what(), testing::HasSubstr("too many pixels"));
    }
    EXPECT_FALSE(rows.begun);
  }
}

// libheif's decode of the whole picture, its tiles one after the other: decoded
// side by side, libheif 1.15 gives other pixels from one decode to the next.
QImage LibheifDecode(const Bytes& file) {
  heif_context* context = heif_context_alloc();
  heif_context_set_max_decoding_threads(context, 0);
  EXPECT_EQ(
      heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr).code,
      heif_error_Ok);
  heif_image_handle* handle = nullptr;
  heif_context_get_primary_image_handle(context, &handle);
  heif_image* image = nullptr;
  const heif_error decoded =
      heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
  EXPECT_EQ(decoded.code, heif_error_Ok)
      << decoded.message << " (subcode " << static_cast<int>(decoded.subcode) << ")";
  QImage out;
  if (image != nullptr) {
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    out = QImage(heif_image_get_width(image, heif_channel_interleaved),
                 heif_image_get_height(image, heif_channel_interleaved), QImage::Format_RGB888);
    for (int y = 0; y < out.height(); ++y) {
      std::memcpy(out.scanLine(y), plane + y * stride, static_cast<std::size_t>(3 * out.width()));
    }
    heif_image_release(image);
  }
  heif_image_handle_release(handle);
  heif_context_free(context);
  return out;
}

// How many pixels of two images of the same size differ; -1 for another size.
int Differing(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) {
    return -1;
  }
  int differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      differing += a.pixel(x, y) != b.pixel(x, y);
    }
  }
  return differing;
}

std::vector<QImage> Tiles(int count, QSize size) {
  std::vector<QImage> tiles;
  for (int i = 0; i < count; ++i) {
    tiles.push_back(
        test::PhotoLikeImage(size.width(), size.height(), static_cast<std::uint32_t>(i + 3)));
  }
  return tiles;
}

TEST(HeifGridTiles, AGridDecodedTileByTileHoldsLibheifsPixels) {
  struct Case {
    const char* name;
    int columns;
    int rows;
    QSize output;
  };
  const Case cases[] = {
      {"2 x 2 tiles, whole", 2, 2, {192, 128}},
      {"3 x 2 tiles cut on the right and at the bottom", 3, 2, {250, 100}},
      {"one row of 4 tiles", 4, 1, {384, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file =
        test::HeifGridFile(Tiles(c.columns * c.rows, {96, 64}), c.columns, c.rows, c.output);
    ASSERT_TRUE(HeifPrimaryGridTiles(file).has_value());
    const QImage expected = LibheifDecode(file);
    ASSERT_EQ(expected.size(), c.output);
    ImageRows whole(qRgb(0, 0, 0));
    ReadHeif(file, whole);
    EXPECT_EQ(Differing(whole.Take(), expected), 0);
    // Boxes that use some rows and columns, cut and stretched.
    const std::vector<DrawnBox> boxes = {
        {QRect(-30, -10, c.output.width(), c.output.height()), QRect(0, 0, 70, 40), false},
        {QRect(0, 0, 37, 23), QRect(0, 0, 37, 23), true}};
    SampleMemory memory;
    DrawnSampler sampler([&](QSize) { return boxes; }, memory);
    ReadHeif(file, sampler);
    DrawnSampler reference([&](QSize) { return boxes; }, memory);
    FeedRows(expected, reference);
    const std::vector<BoxDrawn> sampled = sampler.TakeDrawn();
    const std::vector<BoxDrawn> referenced = reference.TakeDrawn();
    ASSERT_EQ(sampled.size(), referenced.size());
    for (std::size_t i = 0; i < sampled.size(); ++i) {
      EXPECT_EQ(Differing(sampled[i].image.image, referenced[i].image.image), 0) << "box " << i;
    }
  }
}

TEST(HeifGridTiles, ACanvasTheTilesDoNotCoverIsBlack) {
  // Four 96 x 64 tiles on a canvas of 11000 x 12000: the tiles at the top left,
  // black beyond them, and nothing made of the canvas but the rows drawn.
  const Bytes file = test::HeifGridFile(Tiles(4, {96, 64}), 2, 2, {11000, 12000});
  const Bytes small = test::HeifGridFile(Tiles(4, {96, 64}), 2, 2, {192, 128});
  const QImage tiles = LibheifDecode(small);
  const QRect screen(0, 0, 200, 150);
  SampleMemory memory;
  DrawnSampler sampler(
      [&](QSize) {
        return std::vector<DrawnBox>{{QRect(QPoint(0, 0), QSize(11000, 12000)), screen, false}};
      },
      memory);
  ReadHeif(file, sampler);
  const std::vector<BoxDrawn> drawn = sampler.TakeDrawn();
  ASSERT_EQ(drawn.size(), 1u);
  const QImage& image = drawn[0].image.image;
  ASSERT_EQ(image.size(), screen.size());
  int differing = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb expected = x < 192 && y < 128 ? tiles.pixel(x, y) : qRgb(0, 0, 0);
      differing += image.pixel(x, y) != expected;
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST(HeifGridTiles, GridsThatAreNotTheirTilesAloneAreLeftToLibheif) {
  const Bytes grid = test::HeifGridFile(Tiles(4, {96, 64}), 2, 2, {192, 128});
  EXPECT_TRUE(HeifPrimaryGridTiles(grid).has_value());
  EXPECT_FALSE(HeifPrimaryGridTiles(HeifFile("hvc1", GridData(64, 48, false), true)).has_value());
  // A turn of the grid's own: its property list gains an irot box.
  Bytes turned = grid;
  const std::uint8_t ispe[] = {'i', 's', 'p', 'e'};
  const auto at = std::search(turned.begin(), turned.end(), std::begin(ispe), std::end(ispe));
  ASSERT_NE(at, turned.end());
  std::copy(std::begin("irot"), std::begin("irot") + 4, at);
  EXPECT_FALSE(HeifPrimaryGridTiles(turned).has_value());
}

// A HEIC file libheif's encoder writes of `image` (heif-enc), with `options`.
Bytes HeifEncFile(const QImage& image, const std::string& options = "") {
  const test::TempDir dir;
  const std::string png = dir.File("source.png");
  const std::string heic = dir.File("picture.heic");
  EXPECT_TRUE(image.save(QString::fromStdString(png), "PNG"));
  EXPECT_TRUE(
      test::Shell("heif-enc -q 80 " + options + " '" + png + "' -o '" + heic + "' >/dev/null"));
  return test::ReadBytes(heic);
}

TEST(HeifPrimaryHevc, GivesTheCodedPictureItsParameterSetsAndItsCodedSize) {
  const Bytes file = HeifEncFile(test::PhotoLikeImage(100, 66, 3));
  const std::optional<HeifHevcPicture> picture = HeifPrimaryHevc(file);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->lengthSize, 4u);
  // A video, a sequence and a picture parameter set.
  EXPECT_GE(picture->parameterSets.size(), 3u);
  EXPECT_FALSE(picture->data.empty());
  EXPECT_TRUE(picture->transforms.empty());
  // The encoder codes whole blocks of 8 and cuts the rest with its own window.
  EXPECT_THAT(picture->codedWidth, testing::AllOf(testing::Ge(100), testing::Lt(108)));
  EXPECT_THAT(picture->codedHeight, testing::AllOf(testing::Ge(66), testing::Lt(74)));

  // Under the sanitizers a read past a cut shows; here it is that each cut gives
  // either the picture's own data or nothing.
  for (std::size_t keep = 0; keep < file.size(); keep += 7) {
    const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keep));
    const std::optional<HeifHevcPicture> found = HeifPrimaryHevc(cut);
    EXPECT_TRUE(!found || found->data.size() == picture->data.size()) << "cut to " << keep;
  }
}

TEST(HeifPrimaryHevc, LeavesOtherPicturesToLibheif) {
  QImage translucent = test::PhotoLikeImage(100, 66, 4).convertToFormat(QImage::Format_ARGB32);
  translucent.setPixel(0, 0, 0x00000000);
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"a grid", test::HeifGridFile(Tiles(4, {96, 64}), 2, 2, {192, 128})},
      {"a picture with alpha", HeifEncFile(translucent)},
      {"AVIF", HeifEncFile(test::PhotoLikeImage(100, 66, 5), "-A")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty());
    EXPECT_FALSE(HeifPrimaryHevc(c.file).has_value());
  }
}

TEST(HeifPrimaryHevc, APictureCodedLargerThanItsFileSaysIsRefusedBeforeItIsDecoded) {
  // libde265 makes room for the picture the sequence parameter set describes: a
  // file whose own size (ispe) is far smaller would have it decoded all the same.
  Bytes file = HeifEncFile(test::PhotoLikeImage(512, 384, 6));
  const std::string ispe = "ispe";
  const auto at = std::search(file.begin(), file.end(), ispe.begin(), ispe.end());
  ASSERT_NE(at, file.end());
  const auto size = static_cast<std::size_t>(at - file.begin()) + 8;  // past version and flags
  ASSERT_LE(size + 8, file.size());
  for (std::size_t i = 0; i < 8; ++i) {
    file[size + i] = i == 3 || i == 7 ? 64 : 0;  // 64 x 64
  }
  NoRows rows;
  try {
    ReadHeif(file, rows);
    ADD_FAILURE() << "the picture was read";
  } catch (const Exception& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("coded larger than its size"));
  }
  EXPECT_FALSE(rows.begun);
}

}  // namespace
}  // namespace orvalo
