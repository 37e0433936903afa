#include "usave1/PictureChoice.h"

#include <exception>

#include "platform/app/Log.h"
#include "usave1/SaverSound.h"

namespace orvalo {

bool IsBmpFile(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find_first_of("/\\:", dot) != std::string_view::npos) {
    return false;
  }
  std::string extension(path.substr(dot));
  for (char& c : extension) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return extension == ".BMP";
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

void StagePicture(const std::string& path, TImage& Image5, const TImage& imagjunk) {
  bool failed = false;
  std::string reason;
  if (IsBmpFile(path)) {
    // The staging box lets go of the previous picture before the new one is
    // decoded, so the two are never held at once; on failure it gets the fallback
    // copy all the same.
    Image5.Clear();
    try {
      Image5.LoadFromFile(path);
    } catch (const std::exception& error) {
      failed = true;
      reason = error.what();
    }
  } else {
    // Every other extension takes the JPEG path: an empty JPEG picture is staged
    // first, and the reader is still chosen by the extension.
    try {
      Image5.AssignEmptyJpeg();
      Image5.LoadFromFile(path);
      // An empty file loads as an empty JPEG picture; pictures are decoded at
      // load, so one with no pixels to draw is shown as a bad picture.
      failed = Image5.Picture().Image().isNull();
      reason = "The file holds no picture";
    } catch (const std::exception& error) {
      failed = true;
      reason = error.what();
    }
  }
  if (failed) {
    qCWarning(lcPicture, "Picture %s shown as the fallback: %s", path.c_str(), reason.c_str());
    Image5.Assign(imagjunk.Picture());
  }
}

void NextPicture(SaverState& state, RandomDraw& random, TImage& Image5, const TImage& imagjunk) {
  ChoosePicPos(state, random);
  StagePicture(state.PicList[static_cast<std::size_t>(state.PicPos)], Image5, imagjunk);
  PickNextSound(state, random);
}

}  // namespace orvalo
