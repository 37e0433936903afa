// The autostart entry as shipped (orvalo-idle.desktop), built into the program.
#pragma once

namespace orvalo::idle {

extern const char* const kShippedEntry;

}  // namespace orvalo::idle
