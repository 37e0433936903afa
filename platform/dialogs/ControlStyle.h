#pragma once

#include <QColor>
#include <QPalette>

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
// - what it draws itself on a palette's colour (the scroll bars' arrows and a
//   focused thumb) takes the palette's text colour for that surface, or black or
//   white where that colour would not stand out from it (ContrastingInk).
// One style for the whole program, never destroyed before the application.
QStyle* ControlStyle();

// The contrast ratio of two colours, 1 to 21, by their relative luminance as the
// web's accessibility guidelines define it.
double ContrastRatio(const QColor& a, const QColor& b);

// The ink to draw on `surface`: `preferred` when its contrast with the surface is
// at least 3:1 (the least a control's parts need to be seen), else whichever of
// black and white stands out more.
QColor ContrastingInk(const QColor& surface, const QColor& preferred);

// `palette` with text that stays readable on `background`, a window colour of the
// design that the desktop's palette does not know: the enabled captions
// (WindowText) take ContrastingInk; the disabled ones keep the palette's colour
// where it stands out 3:1, else the enabled ink faded towards the background as
// far as 3:1 allows, so that they still read as disabled.
QPalette ReadableOn(QPalette palette, const QColor& background);

}  // namespace orvalo
