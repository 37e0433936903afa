#pragma once

#include <QImage>

namespace orvalo {

// An uninitialised 24-bit image (QImage::Format_RGB888) for a reader to decode into;
// a null image when there is no memory for it.
QImage NewPictureImage(int width, int height);

}  // namespace orvalo
