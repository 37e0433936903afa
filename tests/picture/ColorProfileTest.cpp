// The conversion of an embedded ICC profile to sRGB: which profiles convert, and a
// JPEG picture's conversion, the same on every path its rows take (converted while
// the decoder writes them, or once turned).

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture/ColorProfile.h"
#include "platform/picture/JpegReader.h"
#include "tests/picture/PictureFixtures.h"

namespace orvalo {
namespace {

using test::Bytes;

Bytes ProfileOf(QColorSpace::NamedColorSpace space) {
  const QByteArray icc = QColorSpace(space).iccProfile();
  return Bytes(icc.begin(), icc.end());
}

TEST(ColorProfile, OnlyRgbProfilesOtherThanSrgbConvert) {
  const Bytes p3 = ProfileOf(QColorSpace::DisplayP3);
  Bytes cut(p3.begin(), p3.begin() + static_cast<std::ptrdiff_t>(p3.size() / 2));
  struct Case {
    const char* name;
    Bytes profile;
    bool active;
  };
  const Case cases[] = {
      {"Display P3", p3, true},
      {"Adobe RGB", ProfileOf(QColorSpace::AdobeRgb), true},
      {"ProPhoto RGB", ProfileOf(QColorSpace::ProPhotoRgb), true},
      {"sRGB", ProfileOf(QColorSpace::SRgb), false},
      {"none", {}, false},
      {"cut short", cut, false},
      {"not a profile", Bytes(200, 0x5A), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.name != std::string("none") && c.profile.empty());
    EXPECT_EQ(SrgbConversion(c.profile).Active(), c.active);
  }
}

TEST(ColorProfile, AJpegPictureConvertsTheSameWhetherTurnedOrNot) {
  // Taller than a run of rows converted beside the decoder, and not a multiple of it.
  const Bytes plain = test::EncodeJpeg(test::PhotoLikeImage(40, 1300, 9));
  const Bytes p3 = ProfileOf(QColorSpace::DisplayP3);
  const SrgbConversion conversion(p3);
  for (const std::uint16_t orientation : {1, 3, 6}) {
    SCOPED_TRACE(orientation);
    test::ExifBlock exif;
    exif.entries = {test::OrientationEntry(orientation)};
    const Bytes file = test::WithApp1(plain, exif.Build());
    QImage expected = DecodeJpeg(file);
    const QImage unconverted = expected.copy();
    conversion.ConvertImage(expected);
    ASSERT_NE(expected, unconverted);
    for (const int chunks : {1, 3}) {
      SCOPED_TRACE(chunks);
      EXPECT_EQ(DecodeJpeg(test::WithIccProfile(file, p3, chunks)), expected);
    }
    // A profile with a chunk missing is no profile.
    EXPECT_EQ(DecodeJpeg(test::WithIccProfile(file, p3, 3, 2)), unconverted);
  }
}

TEST(ColorProfile, APreviewAndItsThumbnailConvertAsThePictureDoes) {
  const Bytes p3 = ProfileOf(QColorSpace::DisplayP3);
  const SrgbConversion conversion(p3);
  const Bytes plain = test::EncodeJpeg(test::PhotoLikeImage(320, 240, 4));
  QImage expected = DecodeJpegPreview(plain, 160).image;
  conversion.ConvertImage(expected);
  EXPECT_EQ(DecodeJpegPreview(test::WithIccProfile(plain, p3), 160).image, expected);

  const Bytes thumbnail = test::EncodeJpeg(test::PhotoLikeImage(200, 150, 5));
  const Bytes withThumbnail =
      test::WithApp1(plain, test::WithThumbnail(test::ExifBlock(), thumbnail).Build());
  QImage expectedThumbnail = DecodeJpegPreview(withThumbnail, 160).image;
  ASSERT_EQ(expectedThumbnail.size(), QSize(175, 132));  // the thumbnail at 7/8
  conversion.ConvertImage(expectedThumbnail);
  EXPECT_EQ(DecodeJpegPreview(test::WithIccProfile(withThumbnail, p3), 160).image,
            expectedThumbnail);
}

}  // namespace
}  // namespace orvalo
