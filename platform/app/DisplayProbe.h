#pragma once

#include <optional>
#include <string>

namespace orvalo {

// What keeps the program from opening a window, as one line for the user; nullopt
// when it can. Asks the display servers the environment names, as Qt's window
// system plugins would find them: the X server of DISPLAY, the Wayland compositor
// of WAYLAND_DISPLAY (a name in XDG_RUNTIME_DIR, or a path). Where QT_QPA_PLATFORM
// names plugins, only those of X and Wayland are asked, and a platform of another
// kind (offscreen, for one) needs no display at all. Qt itself would abort the
// process, with a message over several lines, where none answers.
std::optional<std::string> DisplayProblem();

}  // namespace orvalo
