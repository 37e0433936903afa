#include "usave1/PictureChoice.h"

#include "platform/app/Log.h"

namespace orvalo {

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
  // The file's content chose the reader (its extension only when it tells nothing,
  // as an empty file). An empty JPEG file loads as an empty JPEG picture; one with
  // no pixels to draw is shown as a bad picture.
  const bool failed =
      !loaded.loaded || (loaded.kind != GraphicKind::Other && loaded.upright.isEmpty());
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
