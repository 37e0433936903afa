#include "usave1/PictureChoice.h"

#include "platform/app/AsciiText.h"
#include "platform/app/Log.h"

namespace orvalo {

bool IsBmpFile(std::string_view path) {
  return UpperCaseAscii(FileExtension(path, PathSeparators::SlashBackslashColon)) == "BMP";
}

void ChoosePicPos(SaverState& state, RandomDraw& random) {
  if (state.InOrder) {
    state.PicPos = state.LastPicPos + 1;
    if (state.PicPos > state.PicCount) {
      state.PicPos = 1;
    }
    state.LastPicPos = state.PicPos;
  } else {
    state.PicPos = random.Random(state.PicCount) + 1;
  }
}

void StageLoaded(const DrawnPicture& loaded, const std::string& path, TImage& Image5,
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
    return;
  }
  TPicture picture;
  picture.AssignDrawn(loaded.kind, loaded.upright, loaded.drawn);
  Image5.Assign(picture);
}

}  // namespace orvalo
