#pragma once

#include <QImage>
#include <QRgb>
#include <memory>
#include <optional>

#include "platform/picture/ColorProfile.h"
#include "platform/picture/PictureRows.h"
#include "platform/picture/Upright.h"

namespace orvalo {

// Makes the whole upright picture of a reader's rows: a 24-bit image
// (QImage::Format_RGB888) of the upright size, every stored row wanted, every
// column used. A row a reader passes over before a later one comes out grey
// (128), as do those End fills.
class ImageRows final : public PictureRows {
 public:
  // Transparent pixels are composed over `background`.
  explicit ImageRows(QRgb background);
  ~ImageRows() override;

  QRgb Background() const override { return background_; }
  // Throws orvalo::Exception when there is no memory for the picture.
  void Begin(QSize stored, Orientation orientation) override;
  bool Wants(int) const override { return true; }
  ColumnSpan Columns() const override { return {0, stored_.width()}; }
  void Row(int y, const std::uint8_t* pixels) override;
  void End(std::uint8_t grey) override;
  // The picture's colours are converted on several threads: each run of rows as
  // it is written, or the whole picture at its end when it is turned.
  bool TakeConversion(const SrgbConversion& colour) override;

  // The picture, once End has been called; a null image before.
  QImage Take();

 private:
  QRgb background_;
  QImage image_;
  QSize stored_;
  Orientation orientation_ = Orientation::AsStored;
  std::unique_ptr<std::uint8_t[]> band_;
  std::optional<UprightWriter> writer_;
  const SrgbConversion* conversion_ = nullptr;
  std::optional<TrailingConversion> trailing_;
  bool ended_ = false;
};

}  // namespace orvalo
