#pragma once

#include <string_view>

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

}  // namespace orvalo
