#include "usave1/PictureChoice.h"

#include "platform/app/Log.h"
#include "platform/fs/AsciiText.h"

namespace orvalo {

bool IsBmpFile(std::string_view path) {
  return UpperCaseAscii(FileExtension(path, PathSeparators::SlashBackslashColon)) == "BMP";
}

bool ChoosePicPos(SaverState& state, RandomDraw& random) {
  if (state.InOrder) {
    int next = state.LastPicPos + 1;
    if (next > state.PicCount) {
      if (state.PicScanning) {
        return false;
      }
      next = 1;
    }
    state.PicPos = next;
    state.LastPicPos = state.PicPos;
  } else {
    if (state.PicCount == 0) {
      return false;
    }
    state.PicPos = random.Random(state.PicCount) + 1;
  }
  return true;
}

bool StageLoaded(const DrawnPicture& loaded, const std::string& path, TImage& Image5,
                 const TImage& imagjunk) {
  // Every extension but .bmp takes the JPEG path, where the reader is still chosen
  // by the extension. There an empty file loads as an empty JPEG picture; one with
  // no pixels to draw is shown as a bad picture.
  const bool failed =
      !loaded.loaded || (loaded.kind != GraphicKind::Bitmap && loaded.upright.isEmpty());
  if (failed) {
    const char* reason = loaded.loaded ? "The file holds no picture" : loaded.failure.c_str();
    qCWarning(lcPicture, "Picture %s shown as the fallback: %s", path.c_str(), reason);
    Image5.Assign(imagjunk.Picture());
    return false;
  }
  TPicture picture;
  picture.AssignDrawn(loaded.kind, loaded.upright, loaded.drawn);
  Image5.Assign(picture);
  return true;
}

}  // namespace orvalo
