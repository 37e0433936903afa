/*
 * Picks the next list position, in sequence or by a draw; a false result leaves both positions
 * untouched.
 */
#include "usave1/PictureChoice.h"

#include "platform/fs/AsciiText.h"

namespace orvalo {

bool ChoosePicPos(SaverState& state, RandomDraw& random) {
  if (state.InOrder) {
    int next = state.LastPicPos + 1;
    if (next > state.PicCount) {
      if (state.PicScanning) {
        return false;
      }
      // With PicCount 3, LastPicPos 3 gives 4 and wraps to 1.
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

}  // namespace orvalo
