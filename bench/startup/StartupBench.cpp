// Start-up: the time from exec to the saver window's first painted frame, against a
// minimal Qt program that shows a black full-screen window, both started afresh in
// the same run; the start without a settings file against the start with one; and
// the settings run with both lists full against the same with both lists empty.
//
//   bench_startup [rounds]
//
// Each start is this program run again with "--child <kind>"; the child writes one
// byte to a pipe once its window's first paint has been delivered, and exits.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Udownld/TFrmdownld.h"
#include "Usave5/Tfrmdisc.h"
#include "bench/support/Bench.h"
#include "bench/support/BlackWindow.h"
#include "platform/app/Application.h"
#include "settings/Settings.h"
#include "usave1/TForm1.h"
#include "usave2/TForm2.h"

extern char** environ;

namespace {

// Tells the parent through `fd` once `window` has been painted, then quits.
class FirstFrame final : public QObject {
 public:
  FirstFrame(QWidget* window, int fd) : fd_(fd) { window->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_) {
      done_ = true;
      QTimer::singleShot(0, [this] {
        const char byte = 1;
        if (write(fd_, &byte, 1) != 1) {
          std::perror("write");
        }
        QCoreApplication::exit(0);
      });
    }
    return false;
  }

 private:
  int fd_;
  bool done_ = false;
};

int RunChild(const std::string& kind, int fd) {
  int argc = 1;
  char name[] = "bench_startup";
  char* argv[] = {name, nullptr};
  if (kind == "reference") {
    QApplication app(argc, argv);
    QWidget window;
    orvalo::bench::MakeBlackFullScreenWindow(window);
    FirstFrame frame(&window, fd);
    window.showFullScreen();
    return app.exec();
  }
  if (kind == "dialog") {
    orvalo::TApplication app(argc, argv);
    app.SetTitle(QStringLiteral("Orvalo Screensaver"));
    app.CreateForm(orvalo::Form2);
    app.CreateForm(orvalo::Frmdownld);
    app.CreateForm(orvalo::frmdisc);
    FirstFrame frame(orvalo::Form2, fd);
    return app.Run();
  }
  if (kind == "orvalo-nofile") {
    std::filesystem::remove(std::string(std::getenv("XDG_CONFIG_HOME")) + "/orvalo23.ini");
  }
  orvalo::TApplication app(argc, argv);
  app.SetTitle(QStringLiteral("Orvalo Screensaver"));
  app.CreateForm(orvalo::Form1);
  FirstFrame frame(orvalo::Form1, fd);
  app.ShowMainForm = false;
  return app.Run();
}

// A settings file whose two lists hold `entries` paths of a usual length each.
void WriteListedSettings(const std::string& path, int entries) {
  std::ofstream out(path, std::ios::trunc);
  out << "[Options]\nSound=1\nStatus=1\nRepeat=0\nTime=2\nColor=4\nPicdis=4\nHeight=25\nWidth=25\n";
  for (const char* section : {"JpegConfig", "WavConfig"}) {
    out << "[" << section << "]\n";
    for (int slot = 1; slot <= orvalo::kSlotCount; ++slot) {
      out << orvalo::SlotKey(slot) << "="
          << (slot <= entries ? "/home/someone/Pictures/Holidays 2026/Lake shore/IMG_" +
                                    std::to_string(10000 + slot) + ".JPG"
                              : std::string(orvalo::kNullSlot))
          << "\n";
    }
  }
}

// Starts this program as a child of `kind` and gives the seconds until its first frame.
double TimeStart(const char* self, const char* kind) {
  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("pipe");
    std::exit(2);
  }
  const std::string fdText = std::to_string(fds[1]);
  std::vector<char*> argv = {const_cast<char*>(self), const_cast<char*>("--child"),
                             const_cast<char*>(kind), const_cast<char*>(fdText.c_str()), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ) != 0) {
    std::perror("posix_spawn");
    std::exit(2);
  }
  close(fds[1]);
  char byte = 0;
  const bool painted = read(fds[0], &byte, 1) == 1;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!painted) {
    std::fprintf(stderr, "%s: no first frame\n", kind);
    std::exit(2);
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") {
    return RunChild(argv[2], std::atoi(argv[3]));
  }
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  const std::string config = (std::filesystem::temp_directory_path() /
                              ("orvalo-bench-startup-" + std::to_string(getpid())))
                                 .string();
  std::filesystem::create_directories(config);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", config.c_str(), 1);
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }

  std::vector<char> selfPath(4096);
  const ssize_t length = readlink("/proc/self/exe", selfPath.data(), selfPath.size() - 1);
  const std::string exe(selfPath.data(), length > 0 ? static_cast<std::size_t>(length) : 0);

  std::vector<double> orvalo;
  std::vector<double> reference;
  std::vector<double> nofile;
  TimeStart(exe.c_str(), "orvalo");  // creates the settings file
  for (int i = 0; i < rounds; ++i) {
    reference.push_back(TimeStart(exe.c_str(), "reference"));
    orvalo.push_back(TimeStart(exe.c_str(), "orvalo"));
    nofile.push_back(TimeStart(exe.c_str(), "orvalo-nofile"));
  }
  // The settings run as a user starts it, from exec to the dialog's first frame.
  const std::string settings = config + "/orvalo23.ini";
  std::vector<double> dialogFull;
  std::vector<double> dialogEmpty;
  for (int i = 0; i < rounds; ++i) {
    WriteListedSettings(settings, orvalo::kSlotCount);
    dialogFull.push_back(TimeStart(exe.c_str(), "dialog"));
    WriteListedSettings(settings, 0);
    dialogEmpty.push_back(TimeStart(exe.c_str(), "dialog"));
  }
  using orvalo::bench::Median;
  const orvalo::bench::Pair dialog{Median(dialogFull), Median(dialogEmpty)};
  const orvalo::bench::Pair withFile{Median(orvalo), Median(reference)};
  const orvalo::bench::Pair missing{Median(nofile), Median(orvalo)};
  bool ok =
      orvalo::bench::Report("start to first frame, orvalo / minimal Qt window", withFile, 1.3);
  ok = orvalo::bench::Report("start without settings file / with it", missing, 1.1) && ok;
  ok = orvalo::bench::Report("orvalo /C to first frame, 200 + 200 entries / none", dialog, 1.3) &&
       ok;
  std::filesystem::remove_all(config);
  return ok ? 0 : 1;
}
