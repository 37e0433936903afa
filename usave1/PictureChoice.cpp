#include "usave1/PictureChoice.h"

#include "platform/app/AsciiText.h"
#include "platform/app/Log.h"
#include "usave1/SaverSound.h"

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

void StagePicture(const std::string& path, TImage& Image5, const TImage& imagjunk) {
  // The staging box lets go of the previous picture before the new one is decoded,
  // so the two are never held at once.
  Image5.Clear();
  StageLoaded(LoadPicture(path), path, Image5, imagjunk);
}

void StageLoaded(const LoadedPicture& loaded, const std::string& path, TImage& Image5,
                 const TImage& imagjunk) {
  // Every extension but .bmp takes the JPEG path, where the reader is still chosen
  // by the extension. There an empty file loads as an empty JPEG picture; pictures
  // are decoded at load, so one with no pixels to draw is shown as a bad picture.
  const bool failed = !loaded.picture || (!IsBmpFile(path) && loaded.picture->Image().isNull());
  if (failed) {
    const char* reason = loaded.picture ? "The file holds no picture" : loaded.failure.c_str();
    qCWarning(lcPicture, "Picture %s shown as the fallback: %s", path.c_str(), reason);
  }
  Image5.Assign(failed ? imagjunk.Picture() : *loaded.picture);
}

void NextPicture(SaverState& state, RandomDraw& random, TImage& Image5, const TImage& imagjunk) {
  if (!ChoosePicPos(state, random)) {
    return;
  }
  StagePicture(state.PicList[static_cast<std::size_t>(state.PicPos)], Image5, imagjunk);
  PickNextSound(state, random);
}

}  // namespace orvalo
