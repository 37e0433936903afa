#pragma once

class QStyle;

namespace orvalo {

// Group boxes as the designed layout places them: an etched line round the box, level
// with the middle of the caption, which interrupts it 8 pixels from the left; the
// inside in the window's colour (the desktop style would shade it). One style for
// the whole program, never destroyed before the application.
QStyle* EtchedGroupBoxStyle();

}  // namespace orvalo
