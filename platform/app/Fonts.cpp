#include "platform/app/Fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <map>
#include <system_error>
#include <thread>

namespace orvalo {

namespace {

constexpr const char* kFixedsysFile = "/usr/share/wine/fonts/fixedsys.ttf";

bool HasScalable(const QString& family) {
  return QFontDatabase::hasFamily(family) && QFontDatabase::isSmoothlyScalable(family);
}

// The family that stands for `family` here; empty for the system's face of the hint.
QString Resolve(const QString& family) {
  if (family.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0) {
    for (const char* candidate : {"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans"}) {
      if (HasScalable(QString::fromLatin1(candidate))) {
        return QString::fromLatin1(candidate);
      }
    }
    return {};
  }
  if (family.compare(QLatin1String("Terminal"), Qt::CaseInsensitive) == 0) {
    if (QFontDatabase::hasFamily(family)) {
      return family;
    }
    if (!QFontDatabase::hasFamily(QStringLiteral("Fixedsys")) && QFile::exists(kFixedsysFile)) {
      QFontDatabase::addApplicationFont(QString::fromLatin1(kFixedsysFile));
    }
    return QFontDatabase::hasFamily(QStringLiteral("Fixedsys")) ? QStringLiteral("Fixedsys")
                                                                : QString();
  }
  return family;
}

}  // namespace

void PrepareFontsBeside() {
  // The font database may be used from any thread; the first use fills it.
  try {
    std::thread([] { static_cast<void>(QFontDatabase::families()); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the first font looked up fills it as before.
  }
}

QFont DesignFont(const QString& family, int pixelHeight, bool bold) {
  static std::map<QString, QString> resolved;
  auto found = resolved.find(family);
  if (found == resolved.end()) {
    found = resolved.emplace(family, Resolve(family)).first;
  }
  const bool fixed = family.compare(QLatin1String("Terminal"), Qt::CaseInsensitive) == 0;
  QFont font =
      found->second.isEmpty()
          ? QFontDatabase::systemFont(fixed ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont)
          : QFont(found->second);
  font.setStyleHint(fixed ? QFont::TypeWriter : QFont::SansSerif);
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  return font;
}

}  // namespace orvalo
