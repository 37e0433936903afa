#include "platform/picture/ColorProfile.h"

#include <lcms2.h>

#include <QLoggingCategory>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvalo {
namespace {

// Below this a picture is converted on the calling thread alone: starting threads
// would cost more than they save.
constexpr std::int64_t kPixelsPerThread = std::int64_t{1} << 20;
constexpr unsigned kMaxThreads = 8;

// The most memory the lookup tables of a profile converted may take: Little CMS
// reads each table whole before it works out its own fixed grid from it, so the
// cost of a conversion grows with its tables up to this.
constexpr double kMaxTableBytes = 8 << 20;

Q_LOGGING_CATEGORY(lcColour, "orvalo.picture")

// A big-endian number of `size` bytes at `at` in `bytes`; 0 past the end.
std::uint64_t BigEndian(std::span<const std::uint8_t> bytes, std::size_t at, unsigned size) {
  if (at > bytes.size() || bytes.size() - at < size) {
    return 0;
  }
  std::uint64_t value = 0;
  for (unsigned i = 0; i < size; ++i) {
    value = (value << 8) | bytes[at + i];
  }
  return value;
}

// The memory Little CMS takes to hold the largest lookup table an ICC profile
// declares (its grid points to the power of its inputs, times its outputs, 16 or 32
// bits each), as its tag headers state, before any of it is read: a profile of a
// few hundred bytes may declare a table of gigabytes.
double LargestTableBytes(std::span<const std::uint8_t> icc) {
  constexpr std::size_t kTagTable = 128;
  const std::uint64_t tags = BigEndian(icc, kTagTable, 4);
  double largest = 0;
  for (std::uint64_t i = 0; i < tags && kTagTable + 4 + 12 * (i + 1) <= icc.size(); ++i) {
    const std::size_t entry = kTagTable + 4 + 12 * static_cast<std::size_t>(i);
    const auto offset = static_cast<std::size_t>(BigEndian(icc, entry + 4, 4));
    const double size = static_cast<double>(BigEndian(icc, entry + 8, 4));
    const std::uint64_t type = BigEndian(icc, offset, 4);
    const double inputs = static_cast<double>(BigEndian(icc, offset + 8, 1));
    const double outputs = static_cast<double>(BigEndian(icc, offset + 9, 1));
    double bytes = 0;
    if (type == 0x6D667431 || type == 0x6D667432) {  // "mft1", "mft2"
      bytes = std::pow(static_cast<double>(BigEndian(icc, offset + 10, 1)), inputs) * outputs * 2;
    } else if (type == 0x6D414220 || type == 0x6D424120) {  // "mAB ", "mBA "
      const auto clut = static_cast<std::size_t>(BigEndian(icc, offset + 24, 4));
      if (clut != 0) {
        bytes = outputs * 2;
        for (std::size_t d = 0; d < static_cast<std::size_t>(inputs) && d < 16; ++d) {
          bytes *= static_cast<double>(BigEndian(icc, offset + clut + d, 1));
        }
      }
    } else if (type == 0x6D706574) {  // "mpet": float tables, held as they are stored
      bytes = size;
    }
    largest = std::max(largest, bytes);
  }
  return largest;
}

// Little CMS reports a profile it cannot use through this handler, which by
// default prints nothing either; set once so no other handler is ever called.
void IgnoreLcmsErrors(cmsContext, cmsUInt32Number, const char*) {}

// Whether the profile's description names sRGB: cameras and editors embed the
// standard's own profile in many files, and converting with it changes nothing
// but the time a load takes.
bool DescribesSrgb(cmsHPROFILE profile) {
  char text[64] = {};
  if (cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text) == 0) {
    return false;
  }
  return std::strncmp(text, "sRGB", 4) == 0;
}

// Linear light in fixed point: 1.0 is 1 << kLinearBits.
constexpr int kLinearBits = 14;
constexpr std::int32_t kLinearOne = std::int32_t{1} << kLinearBits;

// The colorants of a matrix-shaper profile as the columns of its matrix to the
// connection space; false when a tag is missing.
bool ReadColorants(cmsHPROFILE profile, double m[3][3]) {
  const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                   cmsSigBlueColorantTag};
  for (int c = 0; c < 3; ++c) {
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[c]));
    if (xyz == nullptr) {
      return false;
    }
    m[0][c] = xyz->X;
    m[1][c] = xyz->Y;
    m[2][c] = xyz->Z;
  }
  return true;
}

// Whether the profile carries lookup tables to the connection space, which Little
// CMS's relative colorimetric transform uses before its curves and matrix (all but
// the float perceptual one; that one too goes the general way, which is then as
// exact and only slower).
bool HasLookupTables(cmsHPROFILE profile) {
  const cmsTagSignature tags[] = {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigDToB0Tag, cmsSigDToB1Tag};
  return std::any_of(std::begin(tags), std::end(tags),
                     [&](cmsTagSignature tag) { return cmsIsTag(profile, tag) != 0; });
}

bool Invert(const double m[3][3], double out[3][3]) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (std::abs(det) < 1e-9) {
    return false;
  }
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      out[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
    }
  }
  return true;
}

}  // namespace

struct SrgbConversion::MatrixShaper {
  // For each channel and 8-bit value, what its linear light adds to each of sRGB's
  // linear channels (the curve and the matrix's column in one), in fixed point; the
  // fourth of each is padding, so one pixel's sum is three additions of four.
  alignas(16) std::int32_t parts[3][256][4];
  // sRGB's 8-bit value for each linear level 0 .. kLinearOne.
  std::uint8_t encode[kLinearOne + 1];

  // Converts the pixel at `rgb` in place.
  void ConvertOne(std::uint8_t* rgb) const {
#if defined(__SSE2__)
    __m128i sum = _mm_add_epi32(
        _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(parts[0][rgb[0]])),
                      _mm_load_si128(reinterpret_cast<const __m128i*>(parts[1][rgb[1]]))),
        _mm_load_si128(reinterpret_cast<const __m128i*>(parts[2][rgb[2]])));
    // The sums lie well within 16 bits before they are clamped to 0 .. kLinearOne.
    sum = _mm_packs_epi32(sum, sum);
    sum = _mm_min_epi16(_mm_max_epi16(sum, _mm_setzero_si128()),
                        _mm_set1_epi16(static_cast<short>(kLinearOne)));
    rgb[0] = encode[_mm_extract_epi16(sum, 0)];
    rgb[1] = encode[_mm_extract_epi16(sum, 1)];
    rgb[2] = encode[_mm_extract_epi16(sum, 2)];
#else
    const std::int32_t* r = parts[0][rgb[0]];
    const std::int32_t* g = parts[1][rgb[1]];
    const std::int32_t* b = parts[2][rgb[2]];
    for (int c = 0; c < 3; ++c) {
      rgb[c] = encode[std::clamp(r[c] + g[c] + b[c], 0, kLinearOne)];
    }
#endif
  }

  void Convert(std::uint8_t* rgb, int pixels) const {
    for (int i = 0; i < pixels; ++i, rgb += 3) {
      ConvertOne(rgb);
    }
  }
};

std::unique_ptr<SrgbConversion::MatrixShaper> SrgbConversion::MakeMatrixShaper(void* sourceProfile,
                                                                               void* srgbProfile) {
  auto source = static_cast<cmsHPROFILE>(sourceProfile);
  auto srgb = static_cast<cmsHPROFILE>(srgbProfile);
  if (!cmsIsMatrixShaper(source) || HasLookupTables(source) || !cmsIsMatrixShaper(srgb)) {
    return nullptr;
  }
  double from[3][3], to[3][3], toInverse[3][3];
  if (!ReadColorants(source, from) || !ReadColorants(srgb, to) || !Invert(to, toInverse)) {
    return nullptr;
  }
  const cmsTagSignature curveTags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  const auto* srgbCurve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb, cmsSigRedTRCTag));
  cmsToneCurve* reverse = srgbCurve != nullptr ? cmsReverseToneCurve(srgbCurve) : nullptr;
  if (reverse == nullptr) {
    return nullptr;
  }
  double matrix[3][3];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      matrix[r][c] = 0;
      for (int k = 0; k < 3; ++k) {
        matrix[r][c] += toInverse[r][k] * from[k][c];
      }
    }
  }
  auto shaper = std::make_unique<MatrixShaper>();
  bool ok = true;
  for (int c = 0; c < 3 && ok; ++c) {
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(source, curveTags[c]));
    ok = curve != nullptr;
    for (int v = 0; v < 256 && ok; ++v) {
      const double linear = cmsEvalToneCurveFloat(curve, static_cast<float>(v) / 255);
      for (int k = 0; k < 3; ++k) {
        shaper->parts[c][v][k] =
            static_cast<std::int32_t>(std::lround(matrix[k][c] * linear * kLinearOne));
      }
      shaper->parts[c][v][3] = 0;
    }
  }
  for (int level = 0; level <= kLinearOne; ++level) {
    const float encoded =
        cmsEvalToneCurveFloat(reverse, static_cast<float>(level) / static_cast<float>(kLinearOne));
    shaper->encode[level] =
        static_cast<std::uint8_t>(std::clamp<long>(std::lround(encoded * 255), 0, 255));
  }
  cmsFreeToneCurve(reverse);
  if (!ok) {
    return nullptr;
  }
  return shaper;
}

std::vector<std::uint8_t> RgbIccProfile(const Chromaticities& space, TransferCurve curve) {
  // Each point within the chromaticity diagram's square, y above 0: Little CMS
  // divides by it.
  const double points[][2] = {{space.redX, space.redY},
                              {space.greenX, space.greenY},
                              {space.blueX, space.blueY},
                              {space.whiteX, space.whiteY}};
  for (const auto& [x, y] : points) {
    if (!(x >= 0 && x <= 1 && y > 0.001 && y <= 1)) {
      return {};
    }
  }
  const cmsCIExyY white = {space.whiteX, space.whiteY, 1};
  const cmsCIExyYTRIPLE primaries = {
      {space.redX, space.redY, 1}, {space.greenX, space.greenY, 1}, {space.blueX, space.blueY, 1}};
  // Y = (aX + b)^g from X = d up, Y = cX below (Little CMS's type 4).
  const auto piecewise = [](double g, double a, double b, double c, double d) {
    const cmsFloat64Number parameters[5] = {g, a, b, c, d};
    return cmsBuildParametricToneCurve(nullptr, 4, parameters);
  };
  cmsToneCurve* tone = nullptr;
  switch (curve) {
    case TransferCurve::Srgb:
      tone = piecewise(2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045);
      break;
    case TransferCurve::Bt709:
      tone = piecewise(1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081);
      break;
    case TransferCurve::Gamma22:
      tone = cmsBuildGamma(nullptr, 2.2);
      break;
    case TransferCurve::Gamma28:
      tone = cmsBuildGamma(nullptr, 2.8);
      break;
    case TransferCurve::Linear:
      tone = cmsBuildGamma(nullptr, 1.0);
      break;
  }
  if (tone == nullptr) {
    return {};
  }
  cmsToneCurve* curves[3] = {tone, tone, tone};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(tone);
  if (profile == nullptr) {
    return {};
  }
  std::vector<std::uint8_t> bytes;
  cmsUInt32Number size = 0;
  if (cmsSaveProfileToMem(profile, nullptr, &size) != 0 && size > 0) {
    bytes.resize(size);
    if (cmsSaveProfileToMem(profile, bytes.data(), &size) == 0) {
      bytes.clear();
    }
  }
  cmsCloseProfile(profile);
  return bytes;
}

SrgbConversion::SrgbConversion(std::span<const std::uint8_t> iccProfile) {
  if (iccProfile.empty()) {
    return;
  }
  static const bool quiet = [] {
    cmsSetLogErrorHandler(IgnoreLcmsErrors);
    return true;
  }();
  (void)quiet;
  if (const double tables = LargestTableBytes(iccProfile); tables > kMaxTableBytes) {
    qCWarning(lcColour,
              "Colour profile left unconverted: its lookup table takes %.0f MiB, more than %.0f",
              tables / (1 << 20), kMaxTableBytes / (1 << 20));
    return;
  }
  cmsHPROFILE source =
      cmsOpenProfileFromMem(iccProfile.data(), static_cast<cmsUInt32Number>(iccProfile.size()));
  if (source == nullptr) {
    return;
  }
  if (cmsGetColorSpace(source) == cmsSigRgbData && !DescribesSrgb(source)) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    shaper_ = MakeMatrixShaper(source, srgb);
    if (!shaper_) {
      // No one-pixel cache: the transform is shared by the threads of ConvertImage.
      transform_ = cmsCreateTransform(source, TYPE_RGB_8, srgb, TYPE_RGB_8,
                                      INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    }
    cmsCloseProfile(srgb);
  }
  cmsCloseProfile(source);
}

SrgbConversion::~SrgbConversion() {
  if (transform_ != nullptr) {
    cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
  }
}

void SrgbConversion::ConvertRow(std::uint8_t* rgb, int pixels) const {
  if (shaper_) {
    shaper_->Convert(rgb, pixels);
  } else if (transform_ != nullptr && pixels > 0) {
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), rgb, rgb,
                   static_cast<cmsUInt32Number>(pixels));
  }
}

void SrgbConversion::ConvertColumns(std::uint8_t* rgb, int firstColumn, int count,
                                    std::span<const int> columns) const {
  if (columns.empty()) {
    ConvertRow(rgb, count);
    return;
  }
  if (shaper_) {
    for (const int column : columns) {
      shaper_->ConvertOne(rgb + std::ptrdiff_t{3} * (column - firstColumn));
    }
    return;
  }
  // The general transform, a run of neighbouring columns at a time.
  for (std::size_t i = 0; i < columns.size();) {
    std::size_t end = i + 1;
    while (end < columns.size() && columns[end] == columns[end - 1] + 1) {
      ++end;
    }
    ConvertRow(rgb + std::ptrdiff_t{3} * (columns[i] - firstColumn), static_cast<int>(end - i));
    i = end;
  }
}

void SrgbConversion::ConvertImage(QImage& image) const {
  if (!Active() || image.isNull() || image.format() != QImage::Format_RGB888) {
    return;
  }
  const int width = image.width();
  const int height = image.height();
  std::uint8_t* bits = image.bits();
  const std::int64_t line = image.bytesPerLine();
  const auto convert = [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      ConvertRow(bits + y * line, width);
    }
  };
  const std::int64_t pixels = std::int64_t{width} * height;
  const unsigned threads = static_cast<unsigned>(std::clamp<std::int64_t>(
      std::min<std::int64_t>(pixels / kPixelsPerThread,
                             std::max(1u, std::thread::hardware_concurrency())),
      1, kMaxThreads));
  if (threads == 1) {
    convert(0, height);
    return;
  }
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  const int share = (height + static_cast<int>(threads) - 1) / static_cast<int>(threads);
  for (unsigned i = 1; i < threads; ++i) {
    const int first = std::min(height, static_cast<int>(i) * share);
    helpers.emplace_back(convert, first, std::min(height, first + share));
  }
  convert(0, std::min(height, share));
  for (std::thread& helper : helpers) {
    helper.join();
  }
}

namespace {
// Rows of a run that TrailingConversion converts on one thread: a megabyte or two
// of a camera picture. Runs start while the decoder goes on, and the last, which
// the decoding thread converts itself once the decode is done, stays short; a
// 24-megapixel picture still takes no more than a few dozen threads in turn.
constexpr int kRunRows = 128;
}  // namespace

TrailingConversion::TrailingConversion(const SrgbConversion& conversion, QImage& image)
    : conversion_(conversion), image_(image) {}

TrailingConversion::~TrailingConversion() {
  for (std::thread& run : runs_) {
    run.join();
  }
}

void TrailingConversion::Hand(int end) {
  const int first = handed_;
  handed_ = end;
  std::uint8_t* bits = image_.bits();
  const std::int64_t line = image_.bytesPerLine();
  const int width = image_.width();
  const SrgbConversion* conversion = &conversion_;
  runs_.emplace_back([conversion, bits, line, width, first, end] {
    for (int y = first; y < end; ++y) {
      conversion->ConvertRow(bits + y * line, width);
    }
  });
}

void TrailingConversion::Written(int rows) {
  if (!conversion_.Active()) {
    return;
  }
  while (rows - handed_ >= kRunRows) {
    Hand(handed_ + kRunRows);
  }
}

void TrailingConversion::Finish() {
  if (conversion_.Active() && handed_ < image_.height()) {
    // The last run, on this thread, which would only wait otherwise.
    const int first = handed_;
    handed_ = image_.height();
    for (int y = first; y < handed_; ++y) {
      conversion_.ConvertRow(image_.scanLine(y), image_.width());
    }
  }
  for (std::thread& run : runs_) {
    run.join();
  }
  runs_.clear();
}

}  // namespace orvalo
