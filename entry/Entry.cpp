#include "entry/Entry.h"

#include <unistd.h>

#include <cstdio>

#include "Udownld/TFrmdownld.h"
#include "Usave5/Tfrmdisc.h"
#include "platform/app/Application.h"
#include "platform/app/DisplayProbe.h"
#include "platform/app/Fonts.h"
#include "platform/app/HostWindow.h"
#include "platform/app/Paths.h"
#include "platform/app/SessionBus.h"
#include "platform/app/SingleInstance.h"
#include "platform/app/TerminationSignals.h"
#include "platform/fs/AsciiText.h"
#include "platform/icons/ApplicationIcon.h"
#include "settings/Settings.h"
#include "usave1/TForm1.h"
#include "usave2/TForm2.h"

namespace orvalo {

std::optional<Role> RoleFromArgument(const std::optional<std::string>& firstArgument) {
  if (!firstArgument) {
    return std::nullopt;
  }
  const std::string upper = UpperCaseAscii(*firstArgument);
  const std::string firstTwo = upper.substr(0, 2);
  if (upper == "/S") {
    return Role::Saver;
  }
  if (upper == "/C" || firstTwo == "/C") {
    return Role::Settings;
  }
  return std::nullopt;
}

void CatchSignalsAtStart() {
  CatchTerminationSignals();
}

namespace {

// Whether a saver shows already, so that this run would be a second one. A host
// that draws savers into windows of its own starts one per monitor: only a saver
// for the same host window counts.
bool SaverAlreadyShows(const std::optional<Role>& role) {
  const std::optional<unsigned long> host =
      role == Role::Saver ? HostWindowFromEnvironment() : std::nullopt;
  return SaverWindowExists(host ? std::to_string(*host) : std::string());
}

// The status the role's run ends with before Qt starts, if it does: a termination
// signal came already, or there is no display to open a window on.
std::optional<int> EndBeforeStart(Role role) {
  // The settings end on these signals by their default actions; one that came
  // already ends the run now.
  if (role != Role::Saver && ReleaseTerminationSignals()) {
    return 0;
  }
  // Without a display Qt would abort with a message over several lines.
  if (const std::optional<std::string> problem = DisplayProblem()) {
    static_cast<void>(std::fprintf(stderr, "orvalo: %s\n", problem->c_str()));
    return 1;
  }
  return std::nullopt;
}

// The process's surroundings as the libraries started next expect them.
void PrepareSurroundings(Role role) {
  // Qt would make a run-time folder in /tmp in place of one it refuses.
  ChooseQtRuntimeDirectory();
  KeepLibrariesOutOfMissingHome();
  if (role == Role::Saver) {
    // A screen saver leaves nothing running behind it, nor anything in /tmp.
    RefuseSessionBusLaunch();
    KeepQtOutOfSharedTemporaries();
  }
}

// The slide show, until a key, the pointer or a termination signal ends it; then
// the process ends with status 0.
[[noreturn]] void RunSaver(TApplication& application) {
  // Hosts end their savers with a signal: that ends the run as a key press does,
  // also while a box is up, whose own loop would otherwise carry on.
  const TerminationSignals onSignal([&application] {
    if (Form1) {
      Form1->FormKeyDown();
    }
    application.Terminate();
  });
  // The label's font, set right after the first frame, needs the font
  // configuration's start-up, which would otherwise hold up a key pressed then.
  PrepareFontsBeside();
  application.CreateForm(Form1);
  // The saver's window has no frame to show an icon in: it can wait.
  Form1->OnFirstFrame = [] { QApplication::setWindowIcon(ApplicationIcon()); };
  application.ShowMainForm = false;
  application.Run();
  // Everything the run holds goes with its window: the picture loader's thread,
  // the sound device, the single-instance marker, the server's saver state.
  delete Form1.data();
  RemoveSettingsLock();
  // What is left is the window system plugin's own teardown, which a host waits
  // through before it can start the next saver, and which on Wayland can wait
  // forever for its event thread. The process ends without it: the display
  // server frees what a client held when its connection closes.
  static_cast<void>(std::fflush(nullptr));
  _exit(0);
}

// The settings dialog and the windows it opens, until it closes.
void RunSettings(TApplication& application) {
  application.setWindowIcon(ApplicationIcon());
  application.CreateForm(Form2);
  application.CreateForm(Frmdownld);
  application.CreateForm(frmdisc);
  application.Run();
  RemoveSettingsLock();
}

}  // namespace

int RunProgram(int argc, char** argv) {
  const std::optional<Role> role =
      RoleFromArgument(argc > 1 ? std::optional<std::string>(argv[1]) : std::nullopt);
  if (SaverAlreadyShows(role) || !role) {
    return 0;
  }
  if (const std::optional<int> status = EndBeforeStart(*role)) {
    return *status;
  }
  PrepareSurroundings(*role);
  // Qt sees only the program's name: the role's argument is ours, not a Qt option.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  TApplication application(qtArgc, qtArgv);
  application.SetTitle(QStringLiteral("Orvalo Screensaver"));
  // Docks match the windows to the installed menu entry by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.orvalo_screensaver.orvalo"));
  if (*role == Role::Saver) {
    RunSaver(application);
  }
  RunSettings(application);
  return 0;
}

}  // namespace orvalo
