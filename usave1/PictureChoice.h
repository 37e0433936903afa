#pragma once

#include <string>

#include "platform/imagebox/ImageBox.h"
#include "platform/picture/PictureLoader.h"
#include "usave1/RandomDraw.h"
#include "usave1/SaverState.h"

namespace orvalo {

// Chooses PicPos: in list order the entry after LastPicPos (1 after the last one,
// and LastPicPos follows); at random a draw over PicCount, which may repeat the
// picture shown last. While the list is still growing (PicScanning), a draw is
// over the pictures found so far, and the entry after the last one found is not
// known yet: then, and while none is found, nothing is chosen and the result is
// false. PicCount must be at least 1 once the list is complete.
bool ChoosePicPos(SaverState& state, RandomDraw& random);

// Puts the load of `path` into the staging box. A file that could not be loaded,
// or that loaded without pixels (an empty JPEG file), is never reported on the
// screen: the staging box then holds a copy of the fallback box's picture, and
// nothing of what it held before, and the log has one line naming the file.
// Afterwards the staging box always holds a graphic. True when it is the file's.
bool StageLoaded(const DrawnPicture& loaded, const std::string& path, TImage& Image5,
                 const TImage& imagjunk);

}  // namespace orvalo
