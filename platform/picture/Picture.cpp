#include "platform/picture/Picture.h"

#include <atomic>
#include <optional>

#include "platform/app/AsciiText.h"
#include "platform/app/Exception.h"
#include "platform/fs/FileBytes.h"
#include "platform/picture/BmpReader.h"
#include "platform/picture/FallbackPicture.h"
#include "platform/picture/JpegReader.h"

namespace orvalo {
namespace {

// How much of a JPEG file a preview reads first, looking for its thumbnail: the
// Exif block is at most 64 KiB, and the markers before the first scan rarely
// come to more than a few KiB besides.
constexpr std::int64_t kPreviewHeadBytes = std::int64_t{256} << 10;

quint64 NewGeneration() {
  static std::atomic<quint64> last{0};
  return ++last;
}

}  // namespace

void TPicture::LoadFromFile(const std::string& path, QImage reuse, const DecodeLimits& limits) {
  const std::string ext = LowerCaseAscii(FileExtension(path, PathSeparators::SlashBackslashColon));
  const bool bitmap = ext == "bmp";
  if (!bitmap && ext != "jpg" && ext != "jpeg") {
    throw Exception("Unknown picture file extension (." + ext + ")");
  }
  PictureFile source(path);
  if (bitmap) {
    reuse = QImage();
    QImage image = ReadBmp(source, limits);
    kind_ = GraphicKind::Bitmap;
    image_ = std::move(image);
    generation_ = NewGeneration();
    return;
  }
  const FileBytes file = source.ReadAll();
  // An empty file is an empty JPEG picture: there is no header to fail on.
  QImage image =
      file.Bytes().empty() ? QImage() : DecodeJpeg(file.Bytes(), limits, std::move(reuse));
  kind_ = GraphicKind::Jpeg;
  image_ = std::move(image);
  generation_ = NewGeneration();
}

void TPicture::LoadBitmap(std::span<const std::uint8_t> file) {
  QImage image = DecodeBmp(file);
  kind_ = GraphicKind::Bitmap;
  image_ = std::move(image);
  generation_ = NewGeneration();
}

void TPicture::Assign(const TPicture& source) {
  // The pixels are shared, never written: a later load replaces the image whole.
  kind_ = source.kind_;
  image_ = source.image_;
  generation_ = source.generation_;
}

void TPicture::KeepOnly(QImage drawn) {
  image_ = std::move(drawn);
}

void TPicture::AssignEmptyJpeg() {
  kind_ = GraphicKind::Jpeg;
  image_ = QImage();
  generation_ = NewGeneration();
}

void TPicture::Clear() {
  kind_ = GraphicKind::None;
  image_ = QImage();
  generation_ = NewGeneration();
}

QImage LoadPreviewPicture(const std::string& path, int coverPx, QSize* fullSize) {
  const std::string ext = LowerCaseAscii(FileExtension(path, PathSeparators::SlashBackslashColon));
  if (ext != "jpg" && ext != "jpeg") {
    TPicture picture;
    picture.LoadFromFile(path);
    *fullSize = picture.Image().size();
    return picture.Image();
  }
  PictureFile source(path);
  // A camera file's thumbnail lies in its header: read the rest only without one.
  if (source.Size() > kPreviewHeadBytes) {
    const FileBytes head = source.ReadHead(kPreviewHeadBytes);
    if (std::optional<JpegPreview> thumbnail = DecodeJpegThumbnail(head.Bytes(), coverPx)) {
      *fullSize = thumbnail->fullSize;
      return std::move(thumbnail->image);
    }
  }
  const FileBytes file = source.ReadAll();
  if (file.Bytes().empty()) {
    *fullSize = QSize();
    return QImage();
  }
  JpegPreview preview = DecodeJpegPreview(file.Bytes(), coverPx);
  *fullSize = preview.fullSize;
  return std::move(preview.image);
}

const TPicture& FallbackPicture() {
  static const TPicture picture = [] {
    TPicture p;
    p.LoadBitmap(FallbackBitmapFile());
    return p;
  }();
  return picture;
}

}  // namespace orvalo
