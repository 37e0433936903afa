/*
 * Builds a picture in memory from rows that arrive in stored order. Begin allocates the upright
 * image and a writer onto it, Row copies pixels through that writer, End fills the remainder and
 * finishes any colour conversion, and Take hands the image out once. TakeConversion has to follow
 * Begin, which clears any earlier conversion.
 */
#include "platform/picture/ImageRows.h"

#include <cstring>

#include "platform/fs/Exception.h"
#include "platform/picture/PictureImage.h"

namespace orvalo {

namespace {
constexpr std::uint8_t kSkippedGrey = 128;
}

ImageRows::ImageRows(QRgb background) : background_(background) {}

ImageRows::~ImageRows() = default;

void ImageRows::Begin(QSize stored, Orientation orientation) {
  stored_ = stored;
  orientation_ = orientation;
  conversion_ = nullptr;
  trailing_.reset();
  const QSize upright = UprightSize(stored, orientation);
  image_ = NewPictureImage(upright.width(), upright.height());
  if (image_.isNull()) {
    throw Exception("Not enough memory for a picture of " + std::to_string(upright.width()) +
                    " x " + std::to_string(upright.height()) + " pixels");
  }
  const std::size_t bandBytes = UprightWriter::BandBytes(stored.width(), orientation);
  if (bandBytes > 0) {
    band_ = std::make_unique_for_overwrite<std::uint8_t[]>(bandBytes);
  }
  writer_.emplace(orientation, stored.width(), stored.height(), image_.bits(),
                  image_.bytesPerLine(), band_.get());
}

void ImageRows::Row(int y, const std::uint8_t* pixels) {
  UprightWriter& out = *writer_;
  const std::size_t rowBytes = std::size_t{3} * static_cast<std::size_t>(stored_.width());
  // Rows passed over are filled as they are passed, the writer taking rows in order.
  while (out.Written() < y) {
    // Filling stops at each band's end so that Done can close it before RowFor moves on: with 3
    // rows written, y = 20 and a band ending at 8, rows 3 to 7 go first.
    const int end = std::min(y, out.BandEnd());
    for (int skipped = out.Written(); skipped < end; ++skipped) {
      std::memset(out.RowFor(skipped), kSkippedGrey, rowBytes);
    }
    out.Done(end);
  }
  std::memcpy(out.RowFor(y), pixels, rowBytes);
  out.Done(y + 1);
  if (trailing_) {
    trailing_->Written(y + 1);
  }
}

void ImageRows::End(std::uint8_t grey) {
  writer_->FillRest(grey);
  writer_->Finish();
  if (trailing_) {
    trailing_->Finish();
    trailing_.reset();
  } else if (conversion_ != nullptr) {
    conversion_->ConvertImage(image_);
  }
  conversion_ = nullptr;
  ended_ = true;
}

bool ImageRows::TakeConversion(const SrgbConversion& colour) {
  // Only the address is kept, so `colour` must live until End.
  conversion_ = &colour;
  if (orientation_ == Orientation::AsStored) {
    trailing_.emplace(colour, image_);
  }
  return true;
}

QImage ImageRows::Take() {
  if (!ended_) {
    return QImage();
  }
  ended_ = false;
  // The writer holds pointers into the image and the band, so it goes before either.
  writer_.reset();
  band_.reset();
  return std::move(image_);
}

}  // namespace orvalo
