#include "platform/picture/PictureImage.h"

#include "platform/fs/HugePages.h"

namespace orvalo {

QImage NewPictureImage(int width, int height) {
  QImage image(width, height, QImage::Format_RGB888);
  // Its rows are written one after another right after this.
  if (!image.isNull() && static_cast<std::size_t>(image.sizeInBytes()) >= kHugePagesFromBytes) {
    AdviseHugePages(image.bits(), static_cast<std::size_t>(image.sizeInBytes()));
  }
  return image;
}

}  // namespace orvalo
