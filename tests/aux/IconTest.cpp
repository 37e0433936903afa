/*
 * Checks the application icon pixel by pixel, at 32 and 16 pixels, against a fixed set of 16
 * opaque colours, then compares the icon of a freshly built TFrmdownld with it by the sizes on
 * offer.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QSet>

#include "Udownld/TFrmdownld.h"
#include "platform/icons/ApplicationIcon.h"

namespace orvalo {
namespace {

// The 16 colours of the classic palette.
const QSet<QRgb> kClassicColours = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
};

TEST(ApplicationIconTest, HasA32And16PixelImageInTheClassicColours) {
  const QIcon icon = ApplicationIcon();
  ASSERT_FALSE(icon.isNull()) << "the icon resources are not built in";
  for (int sizePx : {32, 16}) {
    SCOPED_TRACE(sizePx);
    EXPECT_TRUE(icon.availableSizes().contains(QSize(sizePx, sizePx)));
    // The ratio 1.0 keeps the image at sizePx on any screen, and ARGB32 holds colours not
    // multiplied by alpha, so they compare directly.
    const QImage image =
        icon.pixmap(QSize(sizePx, sizePx), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(sizePx, sizePx));
    QSet<QRgb> used;
    for (int y = 0; y < sizePx; ++y) {
      for (int x = 0; x < sizePx; ++x) {
        const QRgb pixel = image.pixel(x, y);
        if (qAlpha(pixel) == 0) {
          continue;
        }
        EXPECT_EQ(qAlpha(pixel), 255) << "at " << x << "," << y;
        // The set holds opaque values, so alpha is forced to 255 here; a translucent pixel of a
        // palette colour then fails only the check above.
        EXPECT_TRUE(kClassicColours.contains(pixel | 0xff000000u)) << "at " << x << "," << y;
        used.insert(pixel);
      }
    }
    EXPECT_GT(used.size(), 4) << "an empty or flat picture";
  }
}

TEST(ApplicationIconTest, TheMoreSoftwareWindowCarriesIt) {
  TFrmdownld window;
  EXPECT_EQ(window.windowIcon().availableSizes(), ApplicationIcon().availableSizes());
  // Two null icons would also agree, on empty size lists.
  EXPECT_FALSE(window.windowIcon().isNull());
}

}  // namespace
}  // namespace orvalo
