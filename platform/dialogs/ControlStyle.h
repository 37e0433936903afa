#pragma once

class QStyle;

namespace orvalo {

// The look our windows' own controls share (buttons, radio buttons, list boxes,
// scroll bars), over the desktop style:
// - the focus shows as a dotted black-and-white frame whenever a control has the
//   focus (the desktop style shows a faint tint, and only after a key press), and
//   push buttons no longer tint their edge for the focus;
// - scroll bars keep the shape the designed layout was made for: a square arrow
//   button at each end, a light chequered track, and a square raised thumb that
//   stands at the left at the minimum; a focused bar shows its thumb in black.
// One style for the whole program, never destroyed before the application.
QStyle* ControlStyle();

}  // namespace orvalo
