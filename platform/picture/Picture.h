#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/fs/FileBytes.h"
#include "platform/picture/DrawnSample.h"
#include "platform/picture/PictureLimits.h"
#include "platform/picture/PictureRows.h"

namespace orvalo {

// What transparent pixels are composed over when the caller names no colour: white,
// as the fallback picture's own background.
inline constexpr QRgb kDefaultPictureBackground = 0xFFFFFFFF;

// What a picture object holds: nothing, a JPEG picture (which may be empty: an
// empty file), or a picture of any other format read (BMP, PNG, GIF, WebP, HEIF).
enum class GraphicKind { None, Other, Jpeg };

// A picture object: at most one decoded graphic. Assign stores an independent
// copy (the pixels are shared until either side is loaded or replaced).
class TPicture {
 public:
  // Loads a file by its content: its first bytes choose the reader (PictureFormat.h),
  // and its extension (any case; the text after the last "." that no "/", "\" or ":"
  // follows) only when they are unknown, so that a bitmap named ".jpg" still shows.
  // Bitmaps go through the bitmap reader (BmpReader.h), JPEG files through the JPEG
  // reader (JpegReader.h), PNG, GIF, WebP and HEIF files through theirs, each file
  // read once and decoded whole, transparent pixels composed over `background`. An
  // empty JPEG file gives an empty JPEG picture; a JPEG file damaged after its header
  // gives the picture as far as it decodes. A file of no known kind, a missing,
  // unreadable or special file (a folder, a pipe) or a bad one throws
  // orvalo::Exception and leaves the picture as it was.
  void LoadFromFile(const std::string& path, const DecodeLimits& limits = {},
                    QRgb background = kDefaultPictureBackground);

  // Loads the bitmap file held in `file` (as a .bmp file would load).
  void LoadBitmap(std::span<const std::uint8_t> file);

  // What a box draws of a picture: its geometry and the pixels drawn with it.
  using Drawn = BoxDrawn;
  // Holds a `kind` picture of `size` of which only what some boxes draw is at hand
  // (a load made for those boxes): Image() is null, Width and Height are `size`'s,
  // and Drawn() gives the pixels for a box of the geometry of one of them.
  void AssignDrawn(GraphicKind kind, QSize size, std::vector<Drawn> drawn);
  // The pixels a box with geometry `box` draws of a picture held by AssignDrawn;
  // null when none was drawn for that geometry.
  const DrawnImage* FindDrawn(const DrawnBox& box) const;
  bool HoldsDrawn() const { return drawn_ != nullptr; }

  void Assign(const TPicture& source);
  // Keeps only `drawn`, the pixels one box draws of this graphic (see
  // TImage::KeepDrawnOnly): the kind and the generation stay, the rest is let go.
  void KeepOnly(QImage drawn);
  // Holds a new, empty JPEG picture (as the JPEG path stages before loading).
  void AssignEmptyJpeg();
  void Clear();

  GraphicKind Kind() const { return kind_; }
  // The decoded pixels, 24-bit (QImage::Format_RGB888) as loaded, 32-bit once reduced
  // by KeepOnly; a null image for nothing or an empty JPEG picture. Never written in
  // place: a copy stays valid.
  const QImage& Image() const { return image_; }
  int Width() const { return drawn_ != nullptr ? drawnSize_.width() : image_.width(); }
  int Height() const { return drawn_ != nullptr ? drawnSize_.height() : image_.height(); }
  // Changes whenever the held graphic changes, so views can cache what they derive.
  // Identifies the graphic: a copy made by Assign has its source's generation, and
  // every load, Clear or AssignEmptyJpeg gives one no picture has had before.
  quint64 Generation() const { return generation_; }

 private:
  GraphicKind kind_ = GraphicKind::None;
  QImage image_;
  QSize drawnSize_;
  std::shared_ptr<const std::vector<Drawn>> drawn_;
  quint64 generation_ = 0;
};

// Loads a file as TPicture::LoadFromFile chooses and reads it (by its content), its rows going to
// `rows` (PictureRows.h) instead of a whole picture; fails as LoadFromFile does. An
// empty JPEG file gives no rows at all (Begin is not called). A file other than a
// bitmap is read whole into `memory`, which a caller keeps from one load to the next
// so that files of the same size or smaller need no new pages. Gives the kind read.
GraphicKind LoadPictureRows(const std::string& path, PictureRows& rows, FileBytes& memory,
                            const DecodeLimits& limits = {});

// Loads a file for a preview: the readers, the choice of reader and the failures of
// TPicture::LoadFromFile, a JPEG file decoded at the smallest scale whose longer
// side still has `coverPx` pixels. Gives the picture (null for an empty JPEG file)
// and sets `fullSize` to the size LoadFromFile would give it.
QImage LoadPreviewPicture(const std::string& path, int coverPx, QSize* fullSize,
                          QRgb background = kDefaultPictureBackground);

// The built-in fallback picture: a 72 x 65 bitmap reading "BAD" over "PIC!" in black
// block capitals on white, read once through the bitmap reader.
const TPicture& FallbackPicture();

}  // namespace orvalo
