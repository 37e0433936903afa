#pragma once

class QWidget;

namespace orvalo {

// Makes assistive technology (a screen reader, through the desktop's accessibility
// bus) present `window`, a top-level widget that is no QDialog, as a dialog named
// by its title, rather than as a plain filler. Call it before the window is
// shown; its title and children may come before or after.
void PresentAsDialog(QWidget* window);

}  // namespace orvalo
