#pragma once

namespace orvalo {

// The pointer's display count, as the old platform kept it: each ShowCursor(false)
// takes one off, each ShowCursor(true) adds one back, and the pointer is hidden over
// every window of the program while the count is below 0. Returns the new count.
int ShowCursor(bool show);

}  // namespace orvalo
