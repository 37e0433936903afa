// The design faces, on a plain screen and on one scaled by 2 (the same cases run
// in both; see CMakeLists.txt).
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>

#include "platform/app/Fonts.h"

namespace orvalo {
namespace {

const QString kSample = QStringLiteral("Version 2.4  Disclaimer: use at your own risk.");

bool Scaled() {
  return qGuiApp->devicePixelRatio() > 1;
}

// The face that fonts-wine's Fixedsys is, as the font look-up loads it.
QFont Fixedsys(int pixelHeight) {
  QFont font(QStringLiteral("Fixedsys"));
  font.setPixelSize(pixelHeight);
  return font;
}

TEST(DesignFont, EveryDesignFaceIsSmoothlyScalableOnAScaledScreen) {
  struct Case {
    const char* family;
    int pixelHeight;
    bool bold;
  };
  const Case cases[] = {
      {"Terminal", 12, false},
      {"MS Sans Serif", 11, true},
      {"MS Sans Serif", 11, false},
      {"MS Sans Serif", 19, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family + std::string(" ") + std::to_string(c.pixelHeight));
    const QFont font = DesignFont(QString::fromLatin1(c.family), c.pixelHeight, c.bold);
    const QString face = QFontInfo(font).family();
    if (Scaled()) {
      EXPECT_TRUE(QFontDatabase::isSmoothlyScalable(face)) << face.toStdString();
    }
    EXPECT_EQ(font.bold(), c.bold);
  }
}

TEST(DesignFont, TheTerminalFaceKeepsTheBitmapFacesMetrics) {
  const QFont terminal = DesignFont(QStringLiteral("Terminal"), 12);
  // Looked up once, the bitmap face is known here as well.
  if (!QFontDatabase::hasFamily(QStringLiteral("Fixedsys")) ||
      QFontDatabase::isSmoothlyScalable(QStringLiteral("Fixedsys"))) {
    GTEST_SKIP() << "no bitmap Fixedsys here (fonts-wine)";
  }
  const QFontMetricsF designed(Fixedsys(12));
  const QFontMetricsF used(terminal);
  if (!Scaled()) {
    EXPECT_EQ(QFontInfo(terminal).family(), QStringLiteral("Fixedsys"));
  }
  EXPECT_NEAR(used.height(), designed.height(), 1.0);
  EXPECT_NEAR(used.horizontalAdvance(kSample), designed.horizontalAdvance(kSample),
              0.03 * designed.horizontalAdvance(kSample));
}

}  // namespace
}  // namespace orvalo
