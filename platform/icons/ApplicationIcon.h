#pragma once

#include <QIcon>

namespace orvalo {

// The program's icon: one picture in two images, 32 x 32 and 16 x 16 pixels,
// 16 colours each, built into the program (":/icons/orvalo-32.png" and
// ":/icons/orvalo-16.png"). Needs the application object.
QIcon ApplicationIcon();

}  // namespace orvalo
