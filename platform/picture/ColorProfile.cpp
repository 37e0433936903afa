#include "platform/picture/ColorProfile.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace orvalo {
namespace {

// Below this a picture is converted on the calling thread alone: starting threads
// would cost more than they save.
constexpr std::int64_t kPixelsPerThread = std::int64_t{1} << 20;
constexpr unsigned kMaxThreads = 8;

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

}  // namespace

SrgbConversion::SrgbConversion(std::span<const std::uint8_t> iccProfile) {
  if (iccProfile.empty()) {
    return;
  }
  static const bool quiet = [] {
    cmsSetLogErrorHandler(IgnoreLcmsErrors);
    return true;
  }();
  (void)quiet;
  cmsHPROFILE source =
      cmsOpenProfileFromMem(iccProfile.data(), static_cast<cmsUInt32Number>(iccProfile.size()));
  if (source == nullptr) {
    return;
  }
  if (cmsGetColorSpace(source) == cmsSigRgbData && !DescribesSrgb(source)) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // No one-pixel cache: the transform is shared by the threads of ConvertImage.
    transform_ = cmsCreateTransform(source, TYPE_RGB_8, srgb, TYPE_RGB_8,
                                    INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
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
  if (transform_ != nullptr && pixels > 0) {
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), rgb, rgb,
                   static_cast<cmsUInt32Number>(pixels));
  }
}

void SrgbConversion::ConvertImage(QImage& image) const {
  if (transform_ == nullptr || image.isNull() || image.format() != QImage::Format_RGB888) {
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

}  // namespace orvalo
