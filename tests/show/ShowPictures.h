#pragma once

// Small pictures for the slide-show tests: solid colours and patterns, as picture
// objects or as files the readers load.

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "platform/picture/Picture.h"
#include "tests/support/TempDir.h"

// Readable rectangles in test failures.
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ") " << r.width() << " x " << r.height();
}
inline void PrintTo(const QColor& c, std::ostream* os) {
  *os << "rgb(" << c.red() << ", " << c.green() << ", " << c.blue() << ")";
}

namespace orvalo::test {

inline QImage SolidImage(int widthPx, int heightPx, const QColor& color) {
  QImage image(widthPx, heightPx, QImage::Format_RGB888);
  image.fill(color);
  return image;
}

inline QByteArray EncodedAs(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, format == std::string("JPG") ? 100 : -1);
  return bytes;
}

// A picture object holding `image`, read through the bitmap reader.
inline TPicture PictureOf(const QImage& image) {
  const QByteArray bmp = EncodedAs(image.convertToFormat(QImage::Format_RGB888), "BMP");
  TPicture picture;
  picture.LoadBitmap(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bmp.constData()),
                                    static_cast<std::size_t>(bmp.size())));
  return picture;
}

// Writes `image` to `path` as a Windows bitmap ("BMP") or a JPEG file ("JPG").
inline void WriteImageFile(const std::string& path, const QImage& image, const char* format) {
  const QByteArray bytes = EncodedAs(image.convertToFormat(QImage::Format_RGB888), format);
  WriteFile(path, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// True when the two colours differ by at most `tolerance` in each component (JPEG
// files do not keep colours exactly).
inline bool Near(const QColor& a, const QColor& b, int tolerance = 0) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace orvalo::test
