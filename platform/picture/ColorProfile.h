#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

namespace orvalo {

// Converts a picture's colours from the ICC profile embedded in its file to sRGB
// (Little CMS, relative colorimetric; within one level of its own transform), for 24-bit pixels of
// 3 bytes (red, green, blue). A picture without a profile, or with one that is not an RGB profile
// Little CMS can read, or with one that describes sRGB itself, is left as it is: Active() is then
// false and the conversions do nothing. So is one whose lookup tables would take more than 8 MiB
// (one log line says so): what a conversion costs stays bounded whatever tables a file declares,
// Little CMS working out its own fixed grid from them.
class SrgbConversion {
 public:
  SrgbConversion() = default;
  explicit SrgbConversion(std::span<const std::uint8_t> iccProfile);
  ~SrgbConversion();
  SrgbConversion(const SrgbConversion&) = delete;
  SrgbConversion& operator=(const SrgbConversion&) = delete;

  bool Active() const { return transform_ != nullptr || shaper_ != nullptr; }
  // Converts `pixels` pixels in place. Safe to call from several threads at once.
  void ConvertRow(std::uint8_t* rgb, int pixels) const;
  // Converts in place the pixels of a row of `count` columns from `firstColumn`,
  // at `rgb`: those in `columns` (in increasing order) alone, leaving the others as
  // they are, or all of them when `columns` is empty (PictureRows::ColumnsRead).
  void ConvertColumns(std::uint8_t* rgb, int firstColumn, int count,
                      std::span<const int> columns) const;
  // Converts a 24-bit image (QImage::Format_RGB888) in place, large ones on a few
  // threads side by side.
  void ConvertImage(QImage& image) const;

 private:
  // The conversion of a profile of three curves and a matrix (as camera, phone and
  // editor profiles are) to sRGB, worked out once with Little CMS: each channel
  // through its curve to linear light, the matrix to sRGB's primaries, then sRGB's
  // curve. Each step is a table or a few integer operations, several times faster
  // than the general transform.
  struct MatrixShaper;
  static std::unique_ptr<MatrixShaper> MakeMatrixShaper(void* source, void* srgb);

  void* transform_ = nullptr;
  std::unique_ptr<MatrixShaper> shaper_;
};

// How coded values map to light, for the transfer characteristics that a colour
// description of code points (ITU-T H.273, as in HEIF's nclx) may name.
enum class TransferCurve { Srgb, Bt709, Gamma22, Gamma28, Linear };

// An RGB space given by the chromaticities (x, y) of its primaries and white.
struct Chromaticities {
  double redX, redY, greenX, greenY, blueX, blueY, whiteX, whiteY;
};

// The ICC profile of that space with that curve, for SrgbConversion; empty when
// Little CMS cannot make one of them (primaries that span no space).
std::vector<std::uint8_t> RgbIccProfile(const Chromaticities& space, TransferCurve curve);

// Converts a 24-bit image's rows (QImage::Format_RGB888) while a decoder is still
// writing them from the top, so that the conversion costs little more time than
// the decode: each run of rows, once written, on a thread of its own.
class TrailingConversion {
 public:
  // Converts nothing when `conversion` is not active. Both must outlive this.
  TrailingConversion(const SrgbConversion& conversion, QImage& image);
  // Waits for the runs handed on.
  ~TrailingConversion();
  TrailingConversion(const TrailingConversion&) = delete;
  TrailingConversion& operator=(const TrailingConversion&) = delete;

  // The rows before `rows` are written and stay as they are.
  void Written(int rows);
  // Converts the rows written but not yet handed on, and waits for all of them.
  void Finish();

 private:
  void Hand(int end);

  const SrgbConversion& conversion_;
  QImage& image_;
  int handed_ = 0;
  std::vector<std::thread> runs_;
};

}  // namespace orvalo
