/*
 * Decodes small JPEG files made in memory from pictures of known colours and checks what comes
 * back. The tests start from test::EncodeJpeg, and some then cut the bytes or rewrite the size in
 * the frame header. Results are judged by image size and by single pixels, read with PixelAt and
 * mostly compared through Near because JPEG coding loses a little. A header that cannot be read or
 * that breaks a limit has to throw, while damage after the header has to give a picture with grey
 * where data ran out. Redirecting fd 2 affects the whole process, so nothing else may write to
 * stderr meanwhile.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/fs/Exception.h"
#include "platform/picture/JpegReader.h"
#include "tests/picture/PictureFixtures.h"
#include "tests/support/TempDir.h"

namespace orvalo {
namespace {

using test::Bytes;
using test::JpegColor;
using test::JpegOptions;

QImage Decode(const Bytes& file, const DecodeLimits& limits = {}) {
  return DecodeJpeg(std::span<const std::uint8_t>(file), limits);
}

std::uint32_t PixelAt(const QImage& image, int x, int y) {
  // Three bytes a pixel holds for Format_RGB888 only, and x and y are not checked, so callers
  // first assert the format or the size.
  const std::uint8_t* p = image.constScanLine(y) + 3 * x;
  return static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
}

// Each channel within `tolerance` of the expected 0xRRGGBB.
::testing::AssertionResult Near(std::uint32_t actual, std::uint32_t expected, int tolerance) {
  // Channels are compared one by one, so a large error in one cannot hide behind the others. With
  // 0xDC1E1E and a tolerance of 6, 0xD61E24 passes (6 off in red and in blue) and 0xD51E1E fails
  // (7 off in red).
  for (int shift : {16, 8, 0}) {
    const int a = static_cast<int>(actual >> shift & 0xFF);
    const int e = static_cast<int>(expected >> shift & 0xFF);
    if (std::abs(a - e) > tolerance) {
      return ::testing::AssertionFailure()
             << std::hex << "0x" << actual << " is not within " << std::dec << tolerance << " of 0x"
             << std::hex << expected;
    }
  }
  return ::testing::AssertionSuccess();
}

// A 64 x 48 picture of four flat quarters, whose centres survive JPEG almost exactly.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
// Order: top left, top right, bottom left, bottom right. The border at y = 24 falls inside the
// 16-row unit (rows 16 to 31) that 2 x 2 chroma subsampling would give; the centres at y = 12 and
// 36 lie in other units, so no neighbour's colour bleeds into them.
const std::uint32_t kQuarters[4] = {0xE02010, 0x20C040, 0x3040D0, 0xF0F0F0};

QImage Quarters() {
  QImage image(kWidth, kHeight, QImage::Format_RGB888);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The two comparisons count as 0 or 1 and form the index: (48, 12) gives 0 * 2 + 1 = 1, and
      // (16, 36) gives 1 * 2 + 0 = 2.
      const std::uint32_t c = kQuarters[(y >= kHeight / 2) * 2 + (x >= kWidth / 2)];
      image.setPixel(x, y, 0xFF000000 | c);
    }
  }
  return image;
}

// Quarter centres, in the order of kQuarters.
const QPoint kCentres[4] = {{16, 12}, {48, 12}, {16, 36}, {48, 36}};

TEST(JpegReader, ColourAndGreyPicturesDecodeInColour) {
  struct Case {
    const char* name;
    JpegOptions options;
  };
  // The third option turns progressive coding on; the fourth, used in ScanLimit, gives each AC
  // coefficient a scan of its own.
  const Case cases[] = {
      {"baseline", {90, JpegColor::Rgb, false, false}},
      {"progressive", {90, JpegColor::Rgb, true, false}},
      {"grey", {90, JpegColor::Grey, false, false}},
      {"grey progressive", {90, JpegColor::Grey, true, false}},
  };
  const QImage source = Quarters();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage image = Decode(test::EncodeJpeg(source, c.options));
    ASSERT_EQ(image.format(), QImage::Format_RGB888);
    ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
    for (int q = 0; q < 4; ++q) {
      std::uint32_t expected = kQuarters[q];
      if (c.options.color == JpegColor::Grey) {
        // For the first quarter, 0xE02010, g is 0x20 and the expected colour 0x202020.
        const std::uint32_t g = expected >> 8 & 0xFF;  // the encoder takes green as grey
        expected = g << 16 | g << 8 | g;
      }
      EXPECT_TRUE(Near(PixelAt(image, kCentres[q].x(), kCentres[q].y()), expected, 6))
          << "quarter " << q;
    }
  }
}

TEST(JpegReader, PrintPicturesShowTrueColours) {
  // Ink amounts per quarter: C, M, Y, K (255 = full ink).
  const int inks[4][4] = {
      {0, 200, 220, 20}, {190, 0, 160, 40}, {170, 140, 0, 10}, {10, 10, 10, 200}};
  // Four bytes a pixel, row by row, 64 * 48 * 4 = 12288 in all, with the quarters laid out as in
  // Quarters().
  std::vector<std::uint8_t> cmyk;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int* ink = inks[(y >= kHeight / 2) * 2 + (x >= kWidth / 2)];
      for (int i = 0; i < 4; ++i) cmyk.push_back(static_cast<std::uint8_t>(ink[i]));
    }
  }
  const JpegColor kinds[] = {JpegColor::Cmyk, JpegColor::AdobeCmyk, JpegColor::AdobeYcck};
  const char* names[] = {"plain CMYK", "inverted CMYK with an Adobe marker", "YCCK"};
  // The same inks go into all three kinds of file and the expected colours come from those inks,
  // not from kQuarters. A decoder that mixed up inverted and plain ink would therefore miss in at
  // least one kind.
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(names[k]);
    const QImage image = Decode(test::EncodeJpeg(Quarters(), {95, kinds[k], false, false}, cmyk));
    ASSERT_EQ(image.format(), QImage::Format_RGB888);
    ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
    for (int q = 0; q < 4; ++q) {
      const int* ink = inks[q];
      EXPECT_TRUE(Near(PixelAt(image, kCentres[q].x(), kCentres[q].y()),
                       test::CmykInkToRgb(ink[0], ink[1], ink[2], ink[3]), 6))
          << "quarter " << q;
    }
  }
}

// Takes fd 2 away while a decode runs and gives what was written there.
std::string StandardErrorDuring(const std::function<void()>& work) {
  test::TempDir dir;
  const std::string path = dir.File("stderr");
  // Text already buffered goes to the real stderr first, or it would turn up in the sink and count
  // as the decoder's.
  std::fflush(stderr);
  const int saved = dup(2);
  FILE* sink = std::fopen(path.c_str(), "w");
  // Swapping the descriptor, not the stream, also catches code that writes to fd 2 directly.
  // `work` must return normally, because fd 2 is put back only after it.
  dup2(fileno(sink), 2);
  work();
  // Flushed while fd 2 is still the sink; after the next line, buffered text would go to the real
  // stderr and be missed.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::fclose(sink);
  return test::ReadFile(path);
}

TEST(JpegReader, DamageAfterTheHeaderGivesThePictureAsFarAsItGoes) {
  // A red picture whose file is cut: the rows the decoder reached are red, the rest grey.
  QImage red(kWidth, 160, QImage::Format_RGB888);
  red.fill(QColor(220, 30, 30));
  const Bytes whole = test::EncodeJpeg(red, {90, JpegColor::Rgb, false, false});
  const std::size_t scanData = test::JpegScanDataOffset(whole);
  ASSERT_GT(scanData, 0u);

  struct Case {
    const char* name;
    std::size_t size;
    bool topReached;
  };
  // Sizes count from the file's start. "Header only" ends at scanData, so no coded pixel is left
  // and even the top row is grey; the last case drops just the two bytes of the end marker, so all
  // rows are still red.
  const Case cases[] = {
      {"cut half way through the scan", scanData + (whole.size() - scanData) / 2, true},
      {"header only", scanData, false},
      {"end marker missing", whole.size() - 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.size));
    QImage image;
    const std::string messages = StandardErrorDuring([&] { image = Decode(cut); });
    EXPECT_EQ(messages, "") << "the decoder must print nothing";
    ASSERT_EQ(image.size(), QSize(kWidth, 160));
    EXPECT_TRUE(Near(PixelAt(image, 5, 0), c.topReached ? 0xDC1E1E : 0x808080, 6));
    if (c.size < whole.size() - 2) {
      // Compared exactly: no coded data reaches this row, so it holds plain mid grey, 128 in each
      // channel.
      EXPECT_EQ(PixelAt(image, 5, 159), 0x808080u);
    } else {
      EXPECT_TRUE(Near(PixelAt(image, 5, 159), 0xDC1E1E, 6));
    }
  }
}

TEST(JpegReader, UnreadableHeadersFail) {
  const Bytes whole = test::EncodeJpeg(Quarters());
  const std::size_t scanData = test::JpegScanDataOffset(whole);
  Bytes bmp = {'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0};
  Bytes garbage;
  // A fixed formula gives the same bytes on each run; they begin 0x00, 0xDD, which is no JPEG
  // start marker.
  for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<std::uint8_t>(i * 7919 >> 3));
  Bytes tablesOnly = {0xFF, 0xD8, 0xFF, 0xD9};
  struct Case {
    const char* name;
    Bytes file;
  };
  // A scan header for three components takes 14 bytes (marker 2, length 2, count 1, components 6,
  // parameters 3), so for such a file the cut at scanData - 14 falls right before its marker.
  const Case cases[] = {
      {"empty", {}},
      {"start marker only", {0xFF, 0xD8}},
      {"cut inside the header",
       Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(scanData / 2))},
      {"cut before the start of scan",
       Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(scanData - 14))},
      {"no image, only an end marker", tablesOnly},
      {"garbage", garbage},
      {"a bitmap file", bmp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // EXPECT_THROW stands inside the lambda so that the exception is caught before
    // StandardErrorDuring puts fd 2 back.
    std::string messages = StandardErrorDuring([&] { EXPECT_THROW(Decode(c.file), Exception); });
    EXPECT_EQ(messages, "");
  }
}

// Changes the size in the frame header of a baseline or progressive file.
Bytes WithFrameSize(Bytes jpeg, int width, int height) {
  // The search begins after the two-byte start marker, and i + 8 stays below the size so that the
  // last write is in range. After the marker come length (2 bytes) and precision (1), then height
  // before width, high byte first: 6000 is 0x1770, stored as 0x17, 0x70. The coded data stays as
  // it was.
  for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height & 0xFF);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width & 0xFF);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

TEST(JpegReader, PixelCap) {
  const Bytes small = test::EncodeJpeg(Quarters());
  // 60000 x 60000 and 12000 x 12000 are above the cap; the header alone says so.
  EXPECT_THROW(Decode(WithFrameSize(small, 60000, 60000)), Exception);
  EXPECT_THROW(Decode(WithFrameSize(small, 12000, 12000)), Exception);
  DecodeLimits limits;
  // The cap is inclusive: 64 * 48 = 3072 pixels pass a cap of 3072 and fail one of 3071.
  limits.maxPixels = kWidth * kHeight;
  EXPECT_EQ(Decode(small, limits).size(), QSize(kWidth, kHeight));
  limits.maxPixels = kWidth * kHeight - 1;
  EXPECT_THROW(Decode(small, limits), Exception);
}

// The peak resident memory, in KiB, of this process so far.
long PeakResidentKb() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  // Stays -1 if the status file cannot be opened or has no VmHWM line.
  long kb = -1;
  char line[256];
  while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) {
      break;
    }
  }
  if (status != nullptr) {
    std::fclose(status);
  }
  return kb;
}

TEST(JpegReader, AProgressiveFileCostsMemoryForTheDataItHoldsNotTheFrameItClaims) {
  // A small progressive file whose frame then claims 6000 x 6000 pixels: its
  // coefficients would take 103 MiB, and it holds data for the first blocks only.
  QImage red(256, 256, QImage::Format_RGB888);
  red.fill(QColor(220, 30, 30));
  const Bytes claiming =
      WithFrameSize(test::EncodeJpeg(red, {90, JpegColor::Rgb, true, false}), 6000, 6000);
  // Evaluated from the left, so 3 / 2 is not cut to 1: 36,000,000 pixels give 54,000,000
  // coefficients (chroma adds half), at 2 bytes each 108,000,000 bytes, or 105468 KiB. The growth
  // allowed below is a quarter, 26367 KiB.
  constexpr long kCoefficientKb = 6000L * 6000 * 3 / 2 * 2 / 1024;

  // In a child of its own, whose peak starts at what it holds when forked.
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    const long before = PeakResidentKb();
    // These values stay if the decode throws, and the negative growth then tells the parent that
    // it failed.
    long result[2] = {-1, 0};
    try {
      // At 1/8 scale, so that the picture itself is small.
      const JpegPreview preview = DecodeJpegPreview(claiming, 750);
      // The size is checked first because PixelAt does not check bounds. Row 700 of the preview
      // stands for row 5600 of the frame, far beyond the stored blocks.
      const bool greyBelow = preview.image.size() == QSize(750, 750) &&
                             PixelAt(preview.image, 10, 700) == 0x808080u &&
                             Near(PixelAt(preview.image, 10, 0), 0xDC1E1E, 8);
      result[0] = PeakResidentKb() - before;
      result[1] = greyBelow ? 1 : 0;
    } catch (const Exception&) {
    }
    [[maybe_unused]] const ssize_t written = write(pipeFds[1], result, sizeof result);
    // Leaves without running exit handlers or flushing the stdio buffers copied from the parent,
    // and keeps the child from going on with the test run.
    _exit(0);
  }
  // With the parent's write end closed, read returns 0 if the child dies before writing, where it
  // would otherwise wait for ever.
  close(pipeFds[1]);
  long result[2] = {-1, 0};
  const ssize_t got = read(pipeFds[0], result, sizeof result);
  close(pipeFds[0]);
  int status = 0;
  // The child is reaped before the assertions, which may leave the test early.
  waitpid(child, &status, 0);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof result));
  EXPECT_EQ(result[1], 1) << "the top as stored, the rest grey";
  ASSERT_GE(result[0], 0) << "the decode failed";
  EXPECT_LT(result[0], kCoefficientKb / 4)
      << "peak grew by " << result[0] << " KiB for " << kCoefficientKb << " KiB of coefficients";
}

TEST(JpegReader, ScanLimit) {
  // One scan per AC coefficient of each of three components: 1 + 3 x 63 = 190 scans.
  const Bytes manyScans = test::EncodeJpeg(Quarters(), {90, JpegColor::Rgb, true, true});
  EXPECT_THROW(Decode(manyScans), Exception);
  // The same for a grey picture: 1 + 63 = 64 scans, within the limit.
  const Bytes greyScans = test::EncodeJpeg(Quarters(), {90, JpegColor::Grey, true, true});
  EXPECT_EQ(Decode(greyScans).size(), QSize(kWidth, kHeight));
  DecodeLimits limits;
  // This limit is inclusive too: 64 scans pass at 64 and fail at 63.
  limits.maxScans = 64;
  EXPECT_EQ(Decode(greyScans, limits).size(), QSize(kWidth, kHeight));
  limits.maxScans = 63;
  EXPECT_THROW(Decode(greyScans, limits), Exception);
}

}  // namespace
}  // namespace orvalo
