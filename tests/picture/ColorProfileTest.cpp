// The conversion of an embedded ICC profile to sRGB: which profiles convert, and a
// JPEG picture's conversion, the same on every path its rows take (converted while
// the decoder writes them, or once turned).

#include <gtest/gtest.h>
#include <lcms2.h>

#include <QColorSpace>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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

TEST(ColorProfile, ProfilesAreMadeOnlyFromPointsWithinTheDiagram) {
  const Chromaticities p3 = {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290};
  Chromaticities noWhite = p3;
  noWhite.whiteY = 0;
  Chromaticities outside = p3;
  outside.redX = 1.5;
  Chromaticities notANumber = p3;
  notANumber.greenY = std::nan("");
  const struct {
    const char* name;
    Chromaticities space;
    bool made;
  } cases[] = {
      {"Display P3", p3, true},
      {"a white of y 0", noWhite, false},
      {"a red outside the diagram", outside, false},
      {"a green that is no number", notANumber, false},
      {"all zero", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const TransferCurve curve :
         {TransferCurve::Srgb, TransferCurve::Bt709, TransferCurve::Gamma22, TransferCurve::Gamma28,
          TransferCurve::Linear}) {
      const Bytes profile = RgbIccProfile(c.space, curve);
      EXPECT_EQ(!profile.empty(), c.made);
      EXPECT_EQ(SrgbConversion(profile).Active(), c.made);
    }
  }
}

TEST(ColorProfile, LookupTablesConvertUpToTheirMemoryBudget) {
  // The lut16 table of TableProfile: its grid points and the number of outputs,
  // after the type, reserved bytes and the number of inputs.
  const Bytes declaredHuge = [] {
    Bytes profile = test::TableProfile(2);
    const std::uint8_t lut16[] = {'m', 'f', 't', '2'};
    const auto at = std::search(profile.begin(), profile.end(), std::begin(lut16), std::end(lut16));
    EXPECT_NE(at, profile.end());
    if (at != profile.end()) {
      at[10] = 255;  // 255 points a side, of which the file holds 2
    }
    return profile;
  }();
  struct Case {
    const char* name;
    Bytes profile;
    bool converts;
  };
  const Case cases[] = {
      {"2 points a side", test::TableProfile(2), true},
      {"17 points a side", test::TableProfile(17), true},
      {"100 points a side, 6 MB", test::TableProfile(100), true},
      {"140 points a side, 16 MB", test::TableProfile(140), false},
      {"255 points declared in a small file", declaredHuge, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SrgbConversion conversion(c.profile);
    EXPECT_EQ(conversion.Active(), c.converts);
    if (c.converts) {
      // The table's wide primaries change a colour.
      std::uint8_t pixel[3] = {100, 150, 200};
      conversion.ConvertRow(pixel, 1);
      EXPECT_NE(std::vector<int>(pixel, pixel + 3), (std::vector<int>{100, 150, 200}));
    }
  }
}

// `profile` with a lookup pipeline to the connection space in `tag` besides its
// curves and matrix: a gamma curve (16-bit tables only), then the colorant matrix
// with its red and blue columns swapped, so that the two ways to convert differ.
Bytes WithLookupTag(const Bytes& profile, cmsTagSignature tag) {
  cmsHPROFILE opened =
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  EXPECT_NE(opened, nullptr);
  if (opened == nullptr) {
    return {};
  }
  const cmsTagSignature colorants[3] = {cmsSigBlueColorantTag, cmsSigGreenColorantTag,
                                        cmsSigRedColorantTag};
  // 16-bit lookup tables hold XYZ scaled to 0 .. 1 + 32767/32768, float ones as it is.
  const bool floating = tag == cmsSigDToB0Tag || tag == cmsSigDToB1Tag;
  const double scale = floating ? 1.0 : 1.0 / (1.0 + 32767.0 / 32768.0);
  double matrix[9];
  for (int c = 0; c < 3; ++c) {
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(opened, colorants[c]));
    EXPECT_NE(xyz, nullptr);
    matrix[0 * 3 + c] = xyz->X * scale;
    matrix[1 * 3 + c] = xyz->Y * scale;
    matrix[2 * 3 + c] = xyz->Z * scale;
  }
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* identity = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* gammas[3] = {gamma, gamma, gamma};
  cmsToneCurve* identities[3] = {identity, identity, identity};
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
  // Float tables take the matrix alone: Little CMS writes no gamma curve in them.
  if (!floating) {
    EXPECT_TRUE(
        cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, gammas)));
  }
  EXPECT_TRUE(cmsPipelineInsertStage(pipeline, cmsAT_END,
                                     cmsStageAllocMatrix(nullptr, 3, 3, matrix, nullptr)));
  if (!floating) {
    EXPECT_TRUE(cmsPipelineInsertStage(pipeline, cmsAT_END,
                                       cmsStageAllocToneCurves(nullptr, 3, identities)));
  }
  EXPECT_TRUE(cmsWriteTag(opened, tag, pipeline));
  cmsUInt32Number bytes = 0;
  EXPECT_TRUE(cmsSaveProfileToMem(opened, nullptr, &bytes));
  Bytes out(bytes);
  EXPECT_TRUE(cmsSaveProfileToMem(opened, out.data(), &bytes));
  cmsPipelineFree(pipeline);
  cmsFreeToneCurve(gamma);
  cmsFreeToneCurve(identity);
  cmsCloseProfile(opened);
  return out;
}

TEST(ColorProfile, AProfileWithLookupTablesConvertsAsLittleCmsDoes) {
  const Bytes plain =
      test::RgbProfile({{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, 2.2, "Wide");
  // Every 8-bit level of each channel alone, greys, and a few mixtures.
  std::vector<std::uint8_t> pixels;
  for (int v = 0; v < 256; v += 5) {
    const auto level = static_cast<std::uint8_t>(v);
    const std::uint8_t rows[][3] = {{level, 0, 0},         {0, level, 0},    {0, 0, level},
                                    {level, level, level}, {level, 40, 200}, {255, level, 90}};
    for (const auto& pixel : rows) {
      pixels.insert(pixels.end(), pixel, pixel + 3);
    }
  }
  const int count = static_cast<int>(pixels.size() / 3);
  struct Case {
    const char* name;
    cmsTagSignature tag;
    // Whether Little CMS converts relative colorimetric through the table: it
    // falls back from AToB1 to AToB0, but never to the float DToB0.
    bool used;
  };
  const Case cases[] = {
      {"AToB0", cmsSigAToB0Tag, true},
      {"AToB1", cmsSigAToB1Tag, true},
      {"DToB0", cmsSigDToB0Tag, false},
      {"DToB1", cmsSigDToB1Tag, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes profile = WithLookupTag(plain, c.tag);
    ASSERT_FALSE(profile.empty());
    cmsHPROFILE source =
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(cmsIsMatrixShaper(source));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(source, TYPE_RGB_8, srgb, TYPE_RGB_8,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    ASSERT_NE(transform, nullptr);
    std::vector<std::uint8_t> expected(pixels.size());
    cmsDoTransform(transform, pixels.data(), expected.data(), static_cast<cmsUInt32Number>(count));
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    // Where the table is used it shows: the curves and matrix alone give other
    // colours.
    std::vector<std::uint8_t> byMatrix = pixels;
    SrgbConversion(plain).ConvertRow(byMatrix.data(), count);
    int fromMatrix = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      fromMatrix = std::max(fromMatrix, std::abs(byMatrix[i] - expected[i]));
    }
    if (c.used) {
      ASSERT_GE(fromMatrix, 20);
    } else {
      ASSERT_LE(fromMatrix, 1);
    }

    std::vector<std::uint8_t> converted = pixels;
    const SrgbConversion conversion(profile);
    ASSERT_TRUE(conversion.Active());
    conversion.ConvertRow(converted.data(), count);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_LE(std::abs(converted[i] - expected[i]), 1);
    }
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
