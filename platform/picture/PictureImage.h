#pragma once

#include <QImage>

namespace orvalo {

// An uninitialised 24-bit image (QImage::Format_RGB888) for a reader to decode into:
// `reuse` itself when it has that size and format and nothing else shares its
// pixels, else a new one, allocated only once `reuse` is let go; a null image when
// there is no memory for it.
QImage NewPictureImage(int width, int height, QImage reuse = {});

}  // namespace orvalo
