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

// The rows of an interlaced frame in the order the file holds them: every eighth
// from 0, every eighth from 4, every fourth from 2, every second from 1. Gives the
// frame row of the `i`th row the file holds.
int InterlacedRow(int height, int i) {
  static constexpr int kStart[] = {0, 4, 2, 1};
  static constexpr int kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const int rows =
        kStart[pass] < height ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (i < rows) {
      return kStart[pass] + i * kStep[pass];
    }
    i -= rows;
  }
  return -1;
}

// Reads the records before the first frame, up to and including its descriptor
// (gif->Image then describes it). Gives the transparent colour index the last
// graphics control block before it names, or NO_TRANSPARENT_COLOR.
int ReadToFirstFrame(GifFileType* gif) {
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
      Fail(gif);
    }
    if (record == TERMINATE_RECORD_TYPE) {
      FailPicture(kKind, "no frame");
    }
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* data = nullptr;
      if (DGifGetExtension(gif, &code, &data) == GIF_ERROR) {
        Fail(gif);
      }
      if (code == GRAPHICS_EXT_FUNC_CODE && data != nullptr && data[0] >= 4) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(data[0], data + 1, &control) == GIF_OK) {
          transparent = control.TransparentColor;
        }
      }
      while (data != nullptr) {
        if (DGifGetExtensionNext(gif, &data) == GIF_ERROR) {
          Fail(gif);
        }
      }
      continue;
    }
    if (record == IMAGE_DESC_RECORD_TYPE) {
      break;
    }
  }
  if (DGifGetImageDesc(gif) == GIF_ERROR) {
    Fail(gif);
  }
  return transparent;
}

// The colour of every index of a frame, 3 bytes each; those past the table, and
// the transparent one, show the background.
struct Palette {
  std::uint8_t colour[256][3];
  std::uint8_t screen[3];
};

void MakePalette(const ColorMapObject& colours, int transparent, QRgb background,
                 Palette& palette) {
  palette.screen[0] = static_cast<std::uint8_t>(qRed(background));
  palette.screen[1] = static_cast<std::uint8_t>(qGreen(background));
  palette.screen[2] = static_cast<std::uint8_t>(qBlue(background));
  for (int i = 0; i < 256; ++i) {
    if (i < colours.ColorCount && i != transparent) {
      palette.colour[i][0] = colours.Colors[i].Red;
      palette.colour[i][1] = colours.Colors[i].Green;
      palette.colour[i][2] = colours.Colors[i].Blue;
    } else {
      std::memcpy(palette.colour[i], palette.screen, 3);
    }
  }
}

// Gives the logical screen's rows to `out` as the frame's rows come from the file:
// each wanted row, in the columns wanted, the frame's pixels at its offset and the
// screen around it. A non-interlaced frame needs one row of indexes at a time; an
// interlaced one keeps the wanted rows' indexes until the pass that completes the
// rows before them.
class ScreenRows {
 public:
  ScreenRows(GifFileType* gif, PictureRows& out, const Palette& palette, int height)
      : gif_(gif),
        out_(out),
        palette_(palette),
        frame_(gif->Image),
        height_(height),
        span_(out.Columns()),
        rgb_(std::make_unique_for_overwrite<std::uint8_t[]>(
            std::size_t{3} * static_cast<std::size_t>(span_.count))) {
    const int first = std::max(span_.first, frame_.Left);
    const int end = std::min(span_.first + span_.count, frame_.Left + frame_.Width);
    inFirst_ = first;
    inCount_ = std::max(0, end - first);
  }

  void Give(const DecodeLimits& limits) {
    const auto width = static_cast<std::size_t>(frame_.Width);
    const auto line = std::make_unique_for_overwrite<GifPixelType[]>(width);
    if (frame_.Interlace) {
      // The wanted rows of the frame, in increasing order, each with its kept indexes.
      std::vector<int> slot(static_cast<std::size_t>(frame_.Height), -1);
      int kept = 0;
      for (int y = 0; y < frame_.Height; ++y) {
        if (out_.Wants(frame_.Top + y)) {
          slot[static_cast<std::size_t>(y)] = kept++;
        }
      }
      const auto keptWidth = static_cast<std::size_t>(inCount_);
      std::vector<GifPixelType> keptIndexes(keptWidth * static_cast<std::size_t>(kept));
      for (int i = 0; i < frame_.Height; ++i) {
        if (i % 256 == 0) {
          CheckCancel(kKind, limits);
        }
        ReadLine(line.get());
        const int at = slot[static_cast<std::size_t>(InterlacedRow(frame_.Height, i))];
        if (at >= 0 && keptWidth > 0) {
          std::memcpy(keptIndexes.data() + keptWidth * static_cast<std::size_t>(at),
                      line.get() + (inFirst_ - frame_.Left), keptWidth);
        }
      }
      GiveScreenUpTo(frame_.Top);
      for (int y = 0; y < frame_.Height; ++y) {
        const int at = slot[static_cast<std::size_t>(y)];
        if (at >= 0) {
          GiveRow(frame_.Top + y, keptIndexes.data() + keptWidth * static_cast<std::size_t>(at));
        }
      }
    } else {
      GiveScreenUpTo(frame_.Top);
      for (int y = 0; y < frame_.Height; ++y) {
        if (y % 256 == 0) {
          CheckCancel(kKind, limits);
        }
        ReadLine(line.get());
        if (out_.Wants(frame_.Top + y)) {
          GiveRow(frame_.Top + y, line.get() + (inFirst_ - frame_.Left));
        }
      }
    }
    next_ = frame_.Top + frame_.Height;
    GiveScreenUpTo(height_);
  }

 private:
  void ReadLine(GifPixelType* line) {
    if (DGifGetLine(gif_, line, frame_.Width) == GIF_ERROR) {
      Fail(gif_);
    }
  }

  // Gives the wanted rows from next_ up to `end`, which lie outside the frame.
  void GiveScreenUpTo(int end) {
    for (; next_ < end; ++next_) {
      if (out_.Wants(next_)) {
        for (int x = 0; x < span_.count; ++x) {
          std::memcpy(rgb_.get() + std::size_t{3} * static_cast<std::size_t>(x), palette_.screen,
                      3);
        }
        out_.Row(next_, rgb_.get());
      }
    }
  }

  // Gives screen row `y`, which the frame crosses: `indexes` are the frame's
  // pixels from column inFirst_.
  void GiveRow(int y, const GifPixelType* indexes) {
    for (int x = span_.first; x < span_.first + span_.count; ++x) {
      const int i = x - inFirst_;
      const std::uint8_t* colour =
          i >= 0 && i < inCount_ ? palette_.colour[indexes[i]] : palette_.screen;
      std::memcpy(rgb_.get() + std::size_t{3} * static_cast<std::size_t>(x - span_.first), colour,
                  3);
    }
    out_.Row(y, rgb_.get());
  }

  GifFileType* gif_;
  PictureRows& out_;
  const Palette& palette_;
  const GifImageDesc frame_;
  const int height_;
  const ColumnSpan span_;
  std::unique_ptr<std::uint8_t[]> rgb_;
  int inFirst_ = 0;  // the first column of span_ the frame covers
  int inCount_ = 0;  // how many columns of span_ from there it covers
  int next_ = 0;     // the first screen row not yet given or passed over
};

}  // namespace

void ReadGif(std::span<const std::uint8_t> file, PictureRows& out, const DecodeLimits& limits) {
  Source source{file};
  int error = 0;
  const std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, ReadBytes, &error));
  if (!gif) {
    const char* text = GifErrorString(error);
    FailPicture(kKind, text != nullptr ? text : "unreadable");
  }
  const int transparent = ReadToFirstFrame(gif.get());
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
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
  Palette palette;
  MakePalette(*colours, transparent, out.Background(), palette);
  out.Begin(QSize(static_cast<int>(width), static_cast<int>(height)), Orientation::AsStored);
  if (out.Columns().count > 0) {
    ScreenRows(gif.get(), out, palette, static_cast<int>(height)).Give(limits);
  }
  out.End(128);
}

}  // namespace orvalo
