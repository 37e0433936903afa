/*
 * Turns the first frame of a GIF held in memory into rows of RGB bytes. giflib pulls the file
 * through a callback over a cursor; the reader walks the records up to the first image,
 * remembering the transparent index on the way, and then decodes the whole frame into a buffer of
 * colour indexes. Only after that does it call Begin and hand over rows, looking each index up in
 * a palette where the background already stands in for missing and transparent colours. Damage
 * found while decoding therefore throws before the output has started.
 */
#include "platform/picture/GifReader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/picture/ReaderSupport.h"

namespace orvalo {
namespace {

constexpr const char* kKind = "GIF";

// The read cursor giflib gets as UserData. `at` does not pass the end of `file`, which keeps the
// subtraction in ReadBytes from wrapping.
struct Source {
  std::span<const std::uint8_t> file;
  std::size_t at = 0;
};

// Near the end of the file this returns fewer bytes than asked, and 0 once nothing is left; giflib
// takes a short read as an error. A negative count becomes 0 before the cast, which would
// otherwise make it huge.
int ReadBytes(GifFileType* gif, GifByteType* into, int bytes) {
  auto* source = static_cast<Source*>(gif->UserData);
  const std::size_t n =
      std::min(static_cast<std::size_t>(std::max(bytes, 0)), source->file.size() - source->at);
  std::memcpy(into, source->file.data() + source->at, n);
  source->at += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// GifErrorString gives null for a code it does not know, hence the fixed text.
[[noreturn]] void Fail(const GifFileType* gif) {
  const char* text = gif != nullptr ? GifErrorString(gif->Error) : nullptr;
  FailPicture(kKind, text != nullptr ? text : "unreadable");
}

// The stored row of each row of an interlaced frame, in the order the file holds
// them: every eighth from 0, every eighth from 4, every fourth from 2, every
// second from 1.
void InterlacedOrder(int height, std::vector<int>& order) {
  static constexpr int kStart[] = {0, 4, 2, 1};
  static constexpr int kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = kStart[pass]; y < height; y += kStep[pass]) {
      order.push_back(y);
    }
  }
}

}  // namespace

void ReadGif(std::span<const std::uint8_t> file, PictureRows& out, const DecodeLimits& limits) {
  // Declared before `gif` so that it outlives it: giflib keeps a pointer to this cursor.
  Source source{file};
  int error = 0;
  const std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, ReadBytes, &error));
  // With no GifFileType to ask, the reason comes from `error` instead of through Fail.
  if (!gif) {
    const char* text = GifErrorString(error);
    FailPicture(kKind, text != nullptr ? text : "unreadable");
  }
  // Each graphics control extension before the image replaces this value, so the last one read
  // counts.
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) {
      Fail(gif.get());
    }
    if (record == TERMINATE_RECORD_TYPE) {
      FailPicture(kKind, "no frame");
    }
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* data = nullptr;
      if (DGifGetExtension(gif.get(), &code, &data) == GIF_ERROR) {
        Fail(gif.get());
      }
      // data[0] is the length of the block and its content starts at data + 1.
      if (code == GRAPHICS_EXT_FUNC_CODE && data != nullptr && data[0] >= 4) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(data[0], data + 1, &control) == GIF_OK) {
          transparent = control.TransparentColor;
        }
      }
      // The remaining sub-blocks have to be read up to the null that ends them, or the next record
      // would be looked for in the middle of this extension.
      while (data != nullptr) {
        if (DGifGetExtensionNext(gif.get(), &data) == GIF_ERROR) {
          Fail(gif.get());
        }
      }
      continue;
    }
    if (record == IMAGE_DESC_RECORD_TYPE) {
      break;
    }
  }
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
    Fail(gif.get());
  }
  // This copies the descriptor but not the colour table, which belongs to `gif` and stays valid
  // while that is open.
  const GifImageDesc frame = gif->Image;
  const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  // A screen 100 wide with a frame 20 wide at offset 90 becomes 110 wide. The sums are 64-bit so
  // that they cannot overflow before the size check.
  const std::int64_t width =
      std::max<std::int64_t>(gif->SWidth, std::int64_t{frame.Left} + frame.Width);
  const std::int64_t height =
      std::max<std::int64_t>(gif->SHeight, std::int64_t{frame.Top} + frame.Height);
  CheckPictureSize(kKind, width, height, limits);
  if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0) {
    FailPicture(kKind, "empty frame");
  }
  if (colours == nullptr) {
    FailPicture(kKind, "no colour table");
  }

  // The frame's colour indexes, stored rows in order.
  const std::size_t frameWidth = static_cast<std::size_t>(frame.Width);
  // The nothrow form returns null when memory runs out, so that failure is reported through
  // FailPicture like the others.
  std::unique_ptr<GifPixelType[]> indexes(new (std::nothrow)
                                              GifPixelType[frameWidth * frame.Height]);
  if (!indexes) {
    FailPicture(kKind, "not enough memory");
  }
  std::vector<int> order;
  if (frame.Interlace) {
    InterlacedOrder(frame.Height, order);
  }
  for (int i = 0; i < frame.Height; ++i) {
    if (i % 256 == 0) {
      CheckCancel(kKind, limits);
    }
    // The file supplies rows in pass order; writing each to its final place leaves the buffer in
    // top-to-bottom order for the loop below.
    const int y = frame.Interlace ? order[static_cast<std::size_t>(i)] : i;
    if (DGifGetLine(gif.get(), indexes.get() + frameWidth * y, frame.Width) == GIF_ERROR) {
      Fail(gif.get());
    }
  }

  // The colour of every index; those past the table, and the transparent one, show
  // the background.
  const QRgb background = out.Background();
  // All 256 entries are filled, so a pixel's one-byte index needs no range check even when the
  // colour table is shorter.
  std::uint8_t palette[256][3];
  for (int i = 0; i < 256; ++i) {
    if (i < colours->ColorCount && i != transparent) {
      palette[i][0] = colours->Colors[i].Red;
      palette[i][1] = colours->Colors[i].Green;
      palette[i][2] = colours->Colors[i].Blue;
    } else {
      palette[i][0] = static_cast<std::uint8_t>(qRed(background));
      palette[i][1] = static_cast<std::uint8_t>(qGreen(background));
      palette[i][2] = static_cast<std::uint8_t>(qBlue(background));
    }
  }
  const std::uint8_t screen[3] = {static_cast<std::uint8_t>(qRed(background)),
                                  static_cast<std::uint8_t>(qGreen(background)),
                                  static_cast<std::uint8_t>(qBlue(background))};

  out.Begin(QSize(static_cast<int>(width), static_cast<int>(height)), Orientation::AsStored);
  // Holds a full screen row. Pixels are written at their own x, and Row gets a pointer to the
  // first wanted column.
  auto row = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{3} * width);
  for (int y = 0; y < height; ++y) {
    if (!out.Wants(y)) {
      continue;
    }
    const ColumnSpan span = out.Columns();
    for (int x = span.first; x < span.first + span.count; ++x) {
      const int fx = x - frame.Left;
      const int fy = y - frame.Top;
      // With the frame at Left 10 and Width 5, x 12 reads frame column 2, while x 9 and x 15 show
      // the background.
      const std::uint8_t* colour = fx >= 0 && fx < frame.Width && fy >= 0 && fy < frame.Height
                                       ? palette[indexes[frameWidth * static_cast<std::size_t>(fy) +
                                                         static_cast<std::size_t>(fx)]]
                                       : screen;
      std::memcpy(row.get() + std::size_t{3} * x, colour, 3);
    }
    out.Row(y, row.get() + std::size_t{3} * span.first);
  }
  out.End(128);
}

}  // namespace orvalo
