#include "platform/app/Fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <algorithm>
#include <map>
#include <span>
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
    // Asked again because loading the file may have failed; the empty name then selects the
    // system's fixed-width face.
    return QFontDatabase::hasFamily(QStringLiteral("Fixedsys")) ? QStringLiteral("Fixedsys")
                                                                : QString();
  }
  return family;
}

bool IsFixedKind(const QString& family) {
  return family.compare(QLatin1String("Terminal"), Qt::CaseInsensitive) == 0;
}

// A scalable face of the kind: the first of `candidates` this system has, else
// the system's face of the kind.
QFont ScalableFace(bool fixed) {
  const char* const fixedFaces[] = {"Liberation Mono", "DejaVu Sans Mono"};
  const char* const sansFaces[] = {"Liberation Sans", "DejaVu Sans"};
  for (const char* candidate :
       fixed ? std::span<const char* const>(fixedFaces) : std::span<const char* const>(sansFaces)) {
    if (HasScalable(QString::fromLatin1(candidate))) {
      return QFont(QString::fromLatin1(candidate));
    }
  }
  return QFontDatabase::systemFont(fixed ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
}

// `font` in a scalable face of its kind, sized and stretched so that its line
// height and the width of a line of text are those `font` has: a bitmap face has
// strikes of a few sizes only, which a screen scaled by 2 shows at half size and
// spread out, while the windows were laid out with its metrics.
QFont ScalableStandIn(const QFont& font, bool fixed) {
  static const QString sample =
      QStringLiteral("The quick brown fox jumps over the lazy dog. THE QUICK BROWN FOX 0123456789");
  const QFontMetricsF designed(font);
  QFont standIn = ScalableFace(fixed);
  standIn.setStyleHint(font.styleHint());
  standIn.setBold(font.bold());
  standIn.setItalic(font.italic());
  standIn.setPixelSize(font.pixelSize());
  const qreal height = QFontMetricsF(standIn).height();
  if (height > 0) {
    standIn.setPixelSize(std::max(1, qRound(font.pixelSize() * designed.height() / height)));
  }
  const qreal width = QFontMetricsF(standIn).horizontalAdvance(sample);
  if (width > 0) {
    standIn.setStretch(
        std::clamp(qRound(100 * designed.horizontalAdvance(sample) / width), 50, 200));
  }
  return standIn;
}

bool Scaled() {
  return qGuiApp != nullptr && qGuiApp->devicePixelRatio() > 1;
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
  const bool fixed = IsFixedKind(family);
  QFont font =
      found->second.isEmpty()
          ? QFontDatabase::systemFont(fixed ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont)
          : QFont(found->second);
  font.setStyleHint(fixed ? QFont::TypeWriter : QFont::SansSerif);
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  if (Scaled() && !QFontDatabase::isSmoothlyScalable(QFontInfo(font).family())) {
    return ScalableStandIn(font, fixed);
  }
  return font;
}

}  // namespace orvalo
