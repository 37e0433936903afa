#include "platform/app/Fonts.h"

#include <QFile>
#include <QFontDatabase>

namespace orvalo {

namespace {

constexpr const char* kWineFontFolder = "/usr/share/wine/fonts/";

struct Stand {
  const char* family;      // as the design names it
  const char* wineFile;    // the fonts-wine face closest to it
  const char* wineFamily;  // that face's family name
  QFont::StyleHint hint;
};

constexpr Stand kStands[] = {
    {"MS Sans Serif", "ms_sans_serif.ttf", "MS Sans Serif", QFont::SansSerif},
    {"Terminal", "fixedsys.ttf", "Fixedsys", QFont::TypeWriter},
};

// The family to ask for: the design's own, a loaded stand-in, or empty for the
// system's face of the style hint.
QString ResolveFamily(const Stand& stand) {
  if (QFontDatabase::hasFamily(QString::fromLatin1(stand.family))) {
    return QString::fromLatin1(stand.family);
  }
  const QString wineFamily = QString::fromLatin1(stand.wineFamily);
  if (QFontDatabase::hasFamily(wineFamily)) {
    return wineFamily;
  }
  const QString path = QString::fromLatin1(kWineFontFolder) + QString::fromLatin1(stand.wineFile);
  if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0 &&
      QFontDatabase::hasFamily(wineFamily)) {
    return wineFamily;
  }
  return {};
}

}  // namespace

QFont DesignFont(const QString& family, int pixelHeight, bool bold) {
  QFont font;
  font.setStyleHint(QFont::SansSerif);
  font.setFamily(family);
  for (const Stand& stand : kStands) {
    if (family.compare(QString::fromLatin1(stand.family), Qt::CaseInsensitive) == 0) {
      static QString resolved[std::size(kStands)];
      static bool done[std::size(kStands)] = {};
      const std::size_t index = static_cast<std::size_t>(&stand - kStands);
      if (!done[index]) {
        resolved[index] = ResolveFamily(stand);
        done[index] = true;
      }
      font.setStyleHint(stand.hint);
      font.setFamily(resolved[index].isEmpty() ? QString() : resolved[index]);
      if (resolved[index].isEmpty()) {
        font.setFamilies({});
      }
      break;
    }
  }
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  return font;
}

}  // namespace orvalo
