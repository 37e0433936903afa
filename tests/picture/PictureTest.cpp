/*
 * Checks which reader TPicture picks for a file, what a failed load leaves behind, how copies and
 * generation numbers behave, and what the built-in fallback bitmap holds. The picture tests write
 * small files into a temporary directory of their own, load them with LoadFromFile and then look
 * at Kind, Image and Generation. Bitmaps are compared by exact colour; JPEG pictures only by size,
 * since lossy coding need not keep exact values. The fallback tests read the raw file bytes first
 * and then the decoded picture.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>

#include "platform/fs/Exception.h"
#include "platform/picture/FallbackPicture.h"
#include "platform/picture/Picture.h"
#include "tests/picture/PictureFixtures.h"
#include "tests/support/TempDir.h"

namespace orvalo {
namespace {

using test::Bytes;

// Reads three bytes per pixel, so the image must be in RGB888 layout and (x, y) inside it; callers
// assert the size first. Bytes 0x33, 0x66, 0x99 give 0x336699.
std::uint32_t PixelAt(const QImage& image, int x, int y) {
  const std::uint8_t* p = image.constScanLine(y) + 3 * x;
  return static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
}

// A 3 x 2 bitmap in one colour.
Bytes BitmapOf(std::uint32_t rgb) {
  test::BmpFile bmp;
  bmp.width = 3;
  bmp.height = 2;
  bmp.bitsPerPixel = 24;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      // A 24-bit bitmap stores blue first: 0x336699 goes out as 99 66 33.
      bmp.pixels.push_back(rgb & 0xFF);
      bmp.pixels.push_back(rgb >> 8 & 0xFF);
      bmp.pixels.push_back(rgb >> 16 & 0xFF);
    }
    // Bitmap rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes, so 3 zeros bring the
    // row to 12.
    bmp.pixels.insert(bmp.pixels.end(), 3, 0);
  }
  return bmp.Build();
}

Bytes JpegOf(int width, int height) {
  QImage image(width, height, QImage::Format_RGB888);
  image.fill(QColor(40, 90, 200));
  return test::EncodeJpeg(image);
}

// Copies by iterator range, so zero bytes inside the file data are kept and do not end the string.
std::string Text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

enum class Content { Bitmap, Jpeg, Empty };
// EmptyJpeg is a load that succeeds with kind Jpeg but a null image; Fails is a load that throws
// and leaves a new picture at kind None.
enum class Outcome { Bitmap, Jpeg, EmptyJpeg, Fails };

TEST(Picture, ReaderIsChosenByContentThenByExtension) {
  struct Case {
    std::string name;
    Content content;
    Outcome outcome;
  };
  // The first bytes decide; the extension only when they tell nothing, as for an
  // empty file.
  const Case cases[] = {
      {"photo.bmp", Content::Bitmap, Outcome::Bitmap},
      {"PHOTO.BMP", Content::Bitmap, Outcome::Bitmap},
      {"photo.jpg.bmp", Content::Bitmap, Outcome::Bitmap},
      {"photo.jpg", Content::Jpeg, Outcome::Jpeg},
      {"photo.JpEg", Content::Jpeg, Outcome::Jpeg},
      {"photo.bmp.jpg", Content::Jpeg, Outcome::Jpeg},
      {"jpeg-named.bmp", Content::Jpeg, Outcome::Jpeg},
      {"bitmap-named.jpg", Content::Bitmap, Outcome::Bitmap},
      {"jpeg-named.png", Content::Jpeg, Outcome::Jpeg},
      {"bitmap-named.gif", Content::Bitmap, Outcome::Bitmap},
      {"no-extension", Content::Jpeg, Outcome::Jpeg},
      {"photo.txt", Content::Bitmap, Outcome::Bitmap},
      {"empty.jpg", Content::Empty, Outcome::EmptyJpeg},
      {"empty.JPEG", Content::Empty, Outcome::EmptyJpeg},
      {"empty.jpe", Content::Empty, Outcome::EmptyJpeg},
      {"empty.bmp.jpg", Content::Empty, Outcome::EmptyJpeg},
      {"empty.bmp", Content::Empty, Outcome::Fails},
      {"empty.png", Content::Empty, Outcome::Fails},
      {"empty.webp", Content::Empty, Outcome::Fails},
      {"empty.heic", Content::Empty, Outcome::Fails},
      {"empty.gif", Content::Empty, Outcome::Fails},
      {"empty.jpg.bmp", Content::Empty, Outcome::Fails},
      {"empty.jpg ", Content::Empty, Outcome::Fails},
      {"empty.", Content::Empty, Outcome::Fails},
      {"empty", Content::Empty, Outcome::Fails},
      {"folder.jpg/empty", Content::Empty, Outcome::Fails},
      {"empty.jpg\\name", Content::Empty, Outcome::Fails},
      {"empty.jpg:name", Content::Empty, Outcome::Fails},
  };
  test::TempDir dir;
  // Must exist before the loop writes "folder.jpg/empty" into it. That case shows that a dot in a
  // folder's name does not count as the file's extension.
  std::filesystem::create_directory(dir.File("folder.jpg"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    test::WriteFile(path, c.content == Content::Bitmap ? Text(BitmapOf(0x336699))
                          : c.content == Content::Jpeg ? Text(JpegOf(8, 4))
                                                       : std::string());
    // A new picture for each case, so the kind seen afterwards comes from this load alone.
    TPicture picture;
    switch (c.outcome) {
      case Outcome::Fails:
        EXPECT_THROW(picture.LoadFromFile(path), Exception);
        EXPECT_EQ(picture.Kind(), GraphicKind::None);
        break;
      case Outcome::Bitmap:
        picture.LoadFromFile(path);
        EXPECT_EQ(picture.Kind(), GraphicKind::Other);
        ASSERT_EQ(picture.Image().size(), QSize(3, 2));
        EXPECT_EQ(PixelAt(picture.Image(), 2, 1), 0x336699u);
        break;
      case Outcome::Jpeg:
        picture.LoadFromFile(path);
        EXPECT_EQ(picture.Kind(), GraphicKind::Jpeg);
        EXPECT_EQ(picture.Image().size(), QSize(8, 4));
        break;
      case Outcome::EmptyJpeg:
        picture.LoadFromFile(path);
        EXPECT_EQ(picture.Kind(), GraphicKind::Jpeg);
        EXPECT_TRUE(picture.Image().isNull());
        EXPECT_EQ(picture.Width(), 0);
        break;
    }
  }
}

// Loads on another thread. A load still waiting after a few seconds (a pipe opened
// for reading waits for a writer) is a fault; the pipe's other end is then opened to
// release it.
bool LoadFailsWithoutWaiting(TPicture& picture, const std::string& path) {
  auto load = std::async(std::launch::async, [&] {
    try {
      picture.LoadFromFile(path);
    } catch (const Exception&) {
      // Only Exception counts as a proper failure; anything else thrown travels through the future
      // and comes out of get() in the test.
      return true;
    }
    return false;
  });
  if (load.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "the load waited for a writer";
    // With O_NONBLOCK, opening a pipe for writing fails at once when nobody is reading, so the
    // test cannot get stuck here itself. When the load is waiting, the open succeeds and the close
    // gives it end of file.
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
  }
  // Waits for the thread to end, so the caller may look at `picture` again without a race.
  return load.get();
}

TEST(Picture, FailedLoadLeavesThePictureAsItWas) {
  test::TempDir dir;
  const std::string good = dir.File("good.bmp");
  test::WriteFile(good, Text(BitmapOf(0x102030)));
  test::WriteFile(dir.File("garbage.jpg"), "not a picture at all");
  // The full eight-byte PNG signature, so the content is recognised and the failure comes from
  // what follows it.
  test::WriteFile(dir.File("garbage.png"), "\x89PNG\r\n\x1A\n and nothing of one");
  // The headers take 14 + 40 = 54 bytes, so a cut at 40 falls inside the second one: the signature
  // is there, the picture's description is not complete.
  test::WriteFile(dir.File("cut.bmp"), Text(BitmapOf(0x102030)).substr(0, 40));
  test::WriteFile(dir.File("photo.txt"), "neither content nor name of a picture");
  std::filesystem::create_directory(dir.File("folder.jpg"));
  ASSERT_EQ(mkfifo(dir.File("pipe.jpg").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(dir.File("pipe.bmp").c_str(), 0600), 0);
  // Sparse, so it costs no disk: a file above the size cap fails before it is read.
  test::WriteFile(dir.File("huge.jpg"), Text(JpegOf(4, 4)));
  // 700 << 20 is 734,003,200 bytes. The file still begins with a valid JPEG, so its size is what
  // has to make the load fail.
  std::filesystem::resize_file(dir.File("huge.jpg"), std::uintmax_t{700} << 20);

  const char* failing[] = {"missing.jpg", "missing.bmp", "garbage.jpg", "garbage.png", "cut.bmp",
                           "photo.txt",   "folder.jpg",  "pipe.jpg",    "pipe.bmp",    "huge.jpg"};
  TPicture picture;
  picture.LoadFromFile(good);
  // A QImage shares its pixels until one side changes them, so this copy keeps the old state
  // whatever the loads do to the picture.
  const QImage before = picture.Image();
  const quint64 generation = picture.Generation();
  for (const char* name : failing) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(LoadFailsWithoutWaiting(picture, dir.File(name)));
    EXPECT_EQ(picture.Kind(), GraphicKind::Other);
    EXPECT_EQ(picture.Image(), before);
    EXPECT_EQ(picture.Generation(), generation);
  }

  // The same rule for a staged empty JPEG: the failed load must not turn it back into kind None.
  TPicture staged;
  staged.AssignEmptyJpeg();
  EXPECT_THROW(staged.LoadFromFile(dir.File("garbage.jpg")), Exception);
  EXPECT_EQ(staged.Kind(), GraphicKind::Jpeg);
  EXPECT_TRUE(staged.Image().isNull());
}

TEST(Picture, AssignGivesAnIndependentCopy) {
  test::TempDir dir;
  test::WriteFile(dir.File("one.bmp"), Text(BitmapOf(0xAA0000)));
  test::WriteFile(dir.File("two.jpg"), Text(JpegOf(6, 5)));

  TPicture source;
  source.LoadFromFile(dir.File("one.bmp"));
  TPicture copy;
  copy.Assign(source);
  EXPECT_EQ(copy.Kind(), GraphicKind::Other);
  // The generation goes with the graphic: a copy carries its source's number until one of them
  // gets a new graphic.
  EXPECT_EQ(copy.Generation(), source.Generation());

  // Loading, emptying or restaging the source leaves the copy as it was.
  source.LoadFromFile(dir.File("two.jpg"));
  EXPECT_NE(source.Generation(), copy.Generation());
  source.Clear();
  source.AssignEmptyJpeg();
  EXPECT_EQ(copy.Kind(), GraphicKind::Other);
  ASSERT_EQ(copy.Image().size(), QSize(3, 2));
  EXPECT_EQ(PixelAt(copy.Image(), 0, 0), 0xAA0000u);

  // Assigning nothing empties; assigning the empty JPEG picture stages one.
  copy.Assign(TPicture());
  EXPECT_EQ(copy.Kind(), GraphicKind::None);
  EXPECT_TRUE(copy.Image().isNull());
  // `source` holds the empty JPEG staged above, so kind Jpeg must be copied even though there is
  // no image.
  copy.Assign(source);
  EXPECT_EQ(copy.Kind(), GraphicKind::Jpeg);
  EXPECT_TRUE(copy.Image().isNull());
}

// The same file is loaded three times, so a generation worked out from path or content would fail
// here. Clear counts as a change too.
TEST(Picture, GenerationChangesWithEveryNewGraphic) {
  test::TempDir dir;
  test::WriteFile(dir.File("one.bmp"), Text(BitmapOf(0x00AA00)));
  TPicture picture;
  const quint64 empty = picture.Generation();
  picture.LoadFromFile(dir.File("one.bmp"));
  const quint64 first = picture.Generation();
  picture.LoadFromFile(dir.File("one.bmp"));  // read again: a new graphic
  const quint64 second = picture.Generation();
  picture.Clear();
  const quint64 cleared = picture.Generation();
  TPicture other;
  other.LoadFromFile(dir.File("one.bmp"));
  EXPECT_NE(first, empty);
  EXPECT_NE(second, first);
  EXPECT_NE(cleared, second);
  EXPECT_NE(other.Generation(), second) << "distinct pictures never share a generation";
}

TEST(FallbackPicture, IsTheBuiltInBitmap) {
  // The file itself: 72 x 65, 24 bits, uncompressed, bottom-up.
  const auto file = FallbackBitmapFile();
  // Stops before the fixed offsets below could run past the end; 54 bytes are the two bitmap
  // headers.
  ASSERT_GE(file.size(), 54u);
  // Puts the little-endian bytes together by hand, so the result does not depend on the machine's
  // byte order: 48 00 00 00 gives 72.
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 |
                                      file[at + 3] << 24);
  };
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(u32(2), file.size());
  EXPECT_EQ(u32(18), 72u);
  EXPECT_EQ(static_cast<std::int32_t>(u32(22)), 65) << "positive height: bottom-up rows";
  EXPECT_EQ(file[28], 24) << "bits per pixel";
  EXPECT_EQ(u32(30), 0u) << "uncompressed";

  const TPicture& fallback = FallbackPicture();
  EXPECT_EQ(fallback.Kind(), GraphicKind::Other);
  ASSERT_EQ(fallback.Width(), 72);
  ASSERT_EQ(fallback.Height(), 65);
  // Each call must return the same object, not a new decode.
  EXPECT_EQ(&FallbackPicture(), &fallback);
}

TEST(FallbackPicture, ShowsBlackCapitalsOnWhite) {
  const QImage& image = FallbackPicture().Image();
  ASSERT_EQ(image.size(), QSize(72, 65));
  struct Band {
    const char* name;
    int top;
    int bottom;  // exclusive
    bool hasInk;
  };
  // The bands join without gaps and cover all 65 rows, so each pixel is checked once.
  const Band bands[] = {
      {"margin above BAD", 0, 7, false},          {"BAD", 7, 28, true},
      {"space between the lines", 28, 36, false}, {"PIC!", 36, 57, true},
      {"margin below PIC!", 57, 65, false},
  };
  for (const Band& band : bands) {
    SCOPED_TRACE(band.name);
    int ink = 0;
    for (int y = band.top; y < band.bottom; ++y) {
      for (int x = 0; x < 72; ++x) {
        const std::uint32_t p = PixelAt(image, x, y);
        // Anything but pure black or white ends the test at the first such pixel, instead of
        // reporting up to 72 x 65 = 4680 of them.
        ASSERT_TRUE(p == 0 || p == 0xFFFFFF) << "pixel " << x << ", " << y;
        ink += p == 0;
      }
    }
    if (band.hasInk) {
      // A loose bound: a lettered band has 21 x 72 = 1512 pixels, and more than 200 must be black.
      EXPECT_GT(ink, 200);
    } else {
      EXPECT_EQ(ink, 0);
    }
  }

  struct Spot {
    const char* name;
    int x;
    int y;
    bool ink;
  };
  // Strokes are paired with the openings beside them, so a solid block or a shifted picture fails
  // although the bands' ink counts might pass.
  const Spot spots[] = {
      {"stem of B", 12, 17, true},
      {"inside the upper bowl of B", 16, 11, false},
      {"bar of A", 37, 18, true},
      {"inside A above its bar", 37, 13, false},
      {"inside D", 54, 17, false},
      {"stem of P", 4, 50, true},
      {"below the bowl of P", 12, 53, false},
      {"stem of I", 28, 45, true},
      {"open side of C", 50, 46, false},
      {"stroke of !", 61, 40, true},
      {"gap above the point of !", 61, 52, false},
      {"point of !", 61, 55, true},
  };
  for (const Spot& s : spots) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(PixelAt(image, s.x, s.y), s.ink ? 0u : 0xFFFFFFu);
  }
}

}  // namespace
}  // namespace orvalo
