#pragma once

// What the benchmarks that watch the real program from outside share: a private
// Xvfb, pixels read from its screen, keys sent through XTest, and child processes
// started and timed.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace orvalo::bench {

inline double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Waits until `done()` holds, looking every `pollUs` microseconds. Past 30 s it
// says what never came, kills `pid` (0: no process of its own to end) and ends
// the benchmark with status 2.
template <class Done>
void WaitOrEnd(pid_t pid, Done done, const char* what, useconds_t pollUs = 500) {
  const double deadline = NowSeconds() + 30;
  while (!done()) {
    if (NowSeconds() > deadline) {
      (void)std::fprintf(stderr, "never %s\n", what);
      if (pid > 0) {
        kill(pid, SIGKILL);
      }
      std::exit(2);
    }
    usleep(pollUs);
  }
}

// Starts `argv` with the environment of this process plus `extra` ("NAME=value").
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra = {},
                   bool quiet = true) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    env.emplace_back(*e);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<char*> args;
  for (const std::string& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) {
    envp.push_back(const_cast<char*>(e.c_str()));
  }
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
    (void)std::fprintf(stderr, "cannot start %s\n", args[0]);
    std::exit(2);
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit status of `pid`, waited for.
inline int WaitStatus(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Seconds from `started` (NowSeconds) until `pid` has ended; a run that ends with
// another status than 0 ends the benchmark with status 2, for its figure would
// time a failure.
inline double SecondsToEnd(pid_t pid, double started) {
  const int status = WaitStatus(pid);
  const double seconds = NowSeconds() - started;
  if (status != 0) {
    (void)std::fprintf(stderr, "the run ended with status %d\n", status);
    std::exit(2);
  }
  return seconds;
}

// VmRSS of process `pid` in KiB; -1 once it is gone.
inline long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::atol(line.c_str() + 6);
    }
  }
  return -1;
}

// A private Xvfb of the given size, with DISPLAY set to it while it lives.
class XServer {
 public:
  XServer(int widthPx, int heightPx) {
    const int number = 300 + static_cast<int>(getpid() % 600);
    display_ = ":" + std::to_string(number);
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    pid_ = Spawn({"Xvfb", display_, "-screen", "0",
                  std::to_string(widthPx) + "x" + std::to_string(heightPx) + "x24", "-nolisten",
                  "tcp", "-noreset"});
    for (int i = 0; i < 500 && connection_ == nullptr; ++i) {
      struct stat info {};
      if (stat(socket.c_str(), &info) == 0) {
        xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
        if (xcb_connection_has_error(c) == 0) {
          connection_ = c;
          break;
        }
        xcb_disconnect(c);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (connection_ == nullptr) {
      (void)std::fprintf(stderr, "Xvfb %s did not start\n", display_.c_str());
      std::exit(2);
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    setenv("DISPLAY", display_.c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("WAYLAND_DISPLAY");
  }
  ~XServer() {
    xcb_disconnect(connection_);
    kill(pid_, SIGTERM);
    WaitStatus(pid_);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // The root window's own colour where no window covers it (0xRRGGBB).
  void SetRootColor(std::uint32_t rgb) {
    xcb_change_window_attributes(connection_, root_, XCB_CW_BACK_PIXEL, &rgb);
    xcb_clear_area(connection_, 0, root_, 0, 0, 0, 0);
    xcb_aux_sync();
  }

  // The colour on the screen at (x, y), 0xRRGGBB.
  std::uint32_t Pixel(int x, int y) {
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), 1, 1, ~0u),
        nullptr);
    std::uint32_t pixel = 0;
    if (reply != nullptr) {
      const std::uint8_t* data = xcb_get_image_data(reply);
      pixel = (std::uint32_t{data[2]} << 16) | (std::uint32_t{data[1]} << 8) | data[0];
      free(reply);
    }
    return pixel & 0xffffffu;
  }

  // Presses and releases the key of `keycode` through XTest.
  void Key(std::uint8_t keycode) {
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_aux_sync();
  }

 private:
  void xcb_aux_sync() {
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

  std::string display_;
  pid_t pid_ = 0;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
};

}  // namespace orvalo::bench
