#include "platform/picture/Picture.h"

#include <atomic>
#include <optional>

#include "platform/fs/AsciiText.h"
#include "platform/fs/Exception.h"
#include "platform/fs/FileBytes.h"
#include "platform/picture/BmpReader.h"
#include "platform/picture/FallbackPicture.h"
#include "platform/picture/ImageRows.h"
#include "platform/picture/JpegReader.h"
#include "platform/picture/PictureFormat.h"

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

namespace {

// The format of the open file: its content's, else its extension's.
PictureFormat FormatOf(PictureFile& source, const std::string& path) {
  const std::string ext = LowerCaseAscii(FileExtension(path, PathSeparators::SlashBackslashColon));
  std::uint8_t head[kFormatHeadBytes];
  const std::int64_t got = source.ReadAt(0, head, sizeof head);
  const PictureFormat format = FormatOfFile({head, static_cast<std::size_t>(got)}, ext);
  if (format == PictureFormat::Unknown) {
    throw Exception("Unknown picture file extension (." + ext + ")");
  }
  return format;
}

}  // namespace

void TPicture::LoadFromFile(const std::string& path, const DecodeLimits& limits, QRgb background) {
  PictureFile source(path);
  const PictureFormat format = FormatOf(source, path);
  if (format == PictureFormat::Bmp) {
    QImage image = ReadBmp(source, limits);
    kind_ = GraphicKind::Other;
    image_ = std::move(image);
    drawn_.reset();
    generation_ = NewGeneration();
    return;
  }
  const FileBytes file = source.ReadAll();
  if (format == PictureFormat::Jpeg) {
    // An empty file is an empty JPEG picture: there is no header to fail on.
    QImage image = file.Bytes().empty() ? QImage() : DecodeJpeg(file.Bytes(), limits);
    kind_ = GraphicKind::Jpeg;
    image_ = std::move(image);
    drawn_.reset();
    generation_ = NewGeneration();
    return;
  }
  ImageRows rows(background);
  ReadPictureRows(format, file.Bytes(), rows, limits);
  kind_ = GraphicKind::Other;
  image_ = rows.Take();
  drawn_.reset();
  generation_ = NewGeneration();
}

void TPicture::LoadBitmap(std::span<const std::uint8_t> file) {
  QImage image = DecodeBmp(file);
  kind_ = GraphicKind::Other;
  image_ = std::move(image);
  drawn_.reset();
  generation_ = NewGeneration();
}

void TPicture::AssignDrawn(GraphicKind kind, QSize size, std::vector<Drawn> drawn) {
  kind_ = kind;
  image_ = QImage();
  drawnSize_ = size;
  drawn_ = std::make_shared<const std::vector<Drawn>>(std::move(drawn));
  generation_ = NewGeneration();
}

const DrawnImage* TPicture::FindDrawn(const DrawnBox& box) const {
  if (drawn_ == nullptr) {
    return nullptr;
  }
  for (const Drawn& d : *drawn_) {
    if (d.box.bounds == box.bounds && d.box.clip == box.clip && d.box.stretch == box.stretch) {
      return &d.image;
    }
  }
  return nullptr;
}

void TPicture::Assign(const TPicture& source) {
  // The pixels are shared, never written: a later load replaces the image whole.
  kind_ = source.kind_;
  image_ = source.image_;
  drawnSize_ = source.drawnSize_;
  drawn_ = source.drawn_;
  generation_ = source.generation_;
}

void TPicture::KeepOnly(QImage drawn) {
  image_ = std::move(drawn);
  drawn_.reset();
}

void TPicture::AssignEmptyJpeg() {
  kind_ = GraphicKind::Jpeg;
  image_ = QImage();
  drawn_.reset();
  generation_ = NewGeneration();
}

void TPicture::Clear() {
  kind_ = GraphicKind::None;
  image_ = QImage();
  drawn_.reset();
  generation_ = NewGeneration();
}

GraphicKind LoadPictureRows(const std::string& path, PictureRows& rows, FileBytes& memory,
                            const DecodeLimits& limits) {
  PictureFile source(path);
  const PictureFormat format = FormatOf(source, path);
  if (format == PictureFormat::Bmp) {
    ReadBmpRows(source, rows, limits);
    return GraphicKind::Other;
  }
  source.ReadAll(memory);
  const std::span<const std::uint8_t> file = memory.Bytes();
  if (format == PictureFormat::Jpeg) {
    // An empty file is an empty JPEG picture: there is no header to fail on.
    if (!file.empty()) {
      DecodeJpegRows(file, rows, limits);
    }
    return GraphicKind::Jpeg;
  }
  ReadPictureRows(format, file, rows, limits);
  return GraphicKind::Other;
}

QImage LoadPreviewPicture(const std::string& path, int coverPx, QSize* fullSize, QRgb background) {
  PictureFile source(path);
  if (FormatOf(source, path) != PictureFormat::Jpeg) {
    TPicture picture;
    picture.LoadFromFile(path, DecodeLimits(), background);
    *fullSize = picture.Image().size();
    return picture.Image();
  }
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
