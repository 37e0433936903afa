// orvalo-idle: starts the slide show when the session has been idle for a
// while, on GNOME, on Wayland compositors with idle notifications and on X11.
// It waits in poll() with nothing to do in between, and stays small: no toolkit.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "idle/Autostart.h"
#include "idle/Bus.h"
#include "idle/DesktopChecks.h"
#include "idle/EventLoop.h"
#include "idle/MutterSource.h"
#include "idle/Options.h"
#include "idle/ShippedEntry.h"
#include "idle/ShowProcess.h"
#include "idle/SourceChoice.h"
#include "idle/Watcher.h"
#include "idle/WaylandSource.h"
#include "idle/X11Source.h"

namespace {

using namespace orvalo::idle;

// The signals that end orvalo-idle arrive here, and leave the handler through
// this socket for the event loop.
int signalSocket[2] = {-1, -1};

// Runs in the middle of whatever the signal interrupted, so it only calls write(), which is
// allowed there; logging or quitting the loop from here could deadlock or corrupt state. A failed
// write is ignored, as a handler has no way to report it.
void OnSignal(int number) {
  const auto byte = static_cast<char>(number);
  [[maybe_unused]] const ssize_t written = ::write(signalSocket[1], &byte, 1);
}

void Log(const std::string& line) {
  (void)std::fprintf(stderr, "orvalo-idle: %s\n", line.c_str());
  (void)std::fflush(stderr);
}

// This program's own path, as the kernel knows it.
std::string OwnPath() {
  std::string path(PATH_MAX, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink() adds no closing null and returns the length, or -1 on failure, which becomes an
  // empty path.
  path.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return path;
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) {
    joined += (joined.empty() ? "" : ", ") + name;
  }
  return joined;
}

// The entry is built from this program's own path and the chosen idle time. The result is the
// process's exit status.
int SetAutostartEntry(const Options& options) {
  const std::string entry = AutostartEntry(kShippedEntry, OwnPath(), options.idleSeconds);
  std::string message;
  const bool done = SetAutostart(options.autostart, entry, message);
  Log(message);
  return done ? 0 : 1;
}

// Runs until a signal or the loss of the source, and returns the exit status: 0 after a signal, 1
// when the setup fails, no source can be used or the source is lost.
int Watch(const Options& options) {
  // Must come before the handlers are installed, since OnSignal writes to this pair.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSocket) != 0) {
    Log("cannot set up the signal handling");
    return 1;
  }
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
  }

  // Declared before all that refers to it: locals are destroyed in reverse order, so the loop
  // outlives the buses, the source and the show.
  EventLoop loop;
  Bus sessionBus(loop, Bus::Kind::Session);
  const std::chrono::milliseconds timeout = std::chrono::seconds(options.idleSeconds);
  X11Source* x11 = nullptr;
  const std::vector<SourceMaker> makers = {
      [&] { return std::make_unique<MutterSource>(sessionBus); },
      [&] { return std::make_unique<WaylandSource>(loop); },
      [&] {
        auto source = std::make_unique<X11Source>(loop);
        // Keeps the concrete type, which the check for full-screen windows needs. It shows only
        // that this source was made, not that it was chosen.
        x11 = source.get();
        return source;
      },
  };
  SourceChoice choice = ChooseSource(makers, timeout);
  if (!choice.source) {
    Log(NoSourceMessage(choice.refusals));
    return 1;
  }
  IdleSource& source = *choice.source;
  Log("watching the idle time through " + source.Name() + ": the show starts after " +
      std::to_string(options.idleSeconds) + " s without input");

  SessionState session;
  Bus systemBus(loop, Bus::Kind::System);
  std::vector<std::string> checks;
  const std::unique_ptr<DesktopChecks> desktop =
      AddDesktopChecks(session, sessionBus, systemBus, checks);
  // The pointer is used only when it is the chosen source, which choice keeps alive. Otherwise the
  // object behind it may be gone.
  if (x11 != nullptr && &source == x11) {
    session.AddInhibitCheck([x11] { return x11->FullScreenWindow(); });
    checks.emplace_back("full-screen windows");
  }
  if (!checks.empty()) {
    Log("no show while: " + JoinNames(checks));
  }

  std::string program = OwnPath();
  // Looks for the show beside this program: "/usr/bin/orvalo-idle" is cut after its last slash to
  // "/usr/bin/" and becomes "/usr/bin/orvalo". Without a slash, npos + 1 wraps to 0 and the bare
  // name "orvalo" remains.
  program = program.substr(0, program.rfind('/') + 1) + "orvalo";
  ShowProcess show(loop, program);
  Watcher watcher(source, show, session, Log);
  int status = 0;
  // Connected before the loop runs, as the source reports a lost connection from the loop's
  // callbacks. The status tells the caller that the watching ended by itself.
  source.lost.Connect([&](const std::string& why) {
    Log(why);
    status = 1;
    loop.Quit();
  });
  EventLoop::Watch signals;
  signals.fd = signalSocket[0];
  signals.ready = [&](short /*events*/) {
    char byte = 0;
    // Takes the byte out of the socket. Its value does not matter, as each of the three signals
    // ends the loop in the same way.
    [[maybe_unused]] const ssize_t got = ::read(signalSocket[0], &byte, 1);
    loop.Quit();
  };
  loop.Add(std::move(signals));
  loop.Run();
  // The show ends with us, well within a tenth of a second.
  show.Stop(80);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  switch (options.action) {
    case Action::Usage:
      (void)std::fprintf(stderr, "orvalo-idle: %s\n%s", options.error.c_str(), UsageText().c_str());
      // A usage error exits with 2 and writes to stderr, which sets it apart from the 1 of a
      // failed run; help that was asked for goes to stdout and exits with 0.
      return 2;
    case Action::Help:
      (void)std::fputs(UsageText().c_str(), stdout);
      return 0;
    case Action::Autostart:
      return SetAutostartEntry(options);
    case Action::Watch:
      break;
  }
  return Watch(options);
}
