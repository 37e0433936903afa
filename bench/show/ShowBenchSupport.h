#pragma once

// What the slide-show benchmarks share: picture files made on the spot, a settings
// file listing them, and a saver window with a fixed screen and a silent player.

#include <dirent.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/Screen.h"
#include "platform/media/MediaPlayer.h"
#include "settings/Settings.h"
#include "usave1/TForm1.h"

namespace orvalo::bench {

// A picture with the texture of a photograph: smooth gradients with fine detail
// and a little noise, so that its JPEG file is of a realistic size.
inline QImage PhotoLike(int widthPx, int heightPx, unsigned seed) {
  QImage image(widthPx, heightPx, QImage::Format_RGB888);
  unsigned noise = seed * 2654435761u + 1;
  for (int y = 0; y < heightPx; ++y) {
    uchar* line = image.scanLine(y);
    for (int x = 0; x < widthPx; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int n = static_cast<int>((noise >> 16) & 15) - 8;
      const int r = (x * 255 / widthPx + ((x / 7 + y / 5) % 9) * 3 + n) & 255;
      const int g = (y * 255 / heightPx + ((x ^ y) & 15) + n) & 255;
      const int b = ((x + y) * 255 / (widthPx + heightPx) + seed * 40 + n) & 255;
      line[3 * x] = static_cast<uchar>(r);
      line[3 * x + 1] = static_cast<uchar>(g);
      line[3 * x + 2] = static_cast<uchar>(b);
    }
  }
  return image;
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The settings file in $XDG_CONFIG_HOME: `options` and the listed pictures, every
// other slot "Null", no sound.
inline void WriteSettings(const std::string& options, const std::vector<std::string>& pictures) {
  std::string text = "[Options]\nSound=0\nSeq=1\nTime=1\n" + options + "[JpegConfig]\n";
  std::string sounds = "[WavConfig]\n";
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    const std::size_t index = static_cast<std::size_t>(slot - 1);
    text += SlotKey(slot) + "=" + (index < pictures.size() ? pictures[index] : "Null") + "\n";
    sounds += SlotKey(slot) + "=Null\n";
  }
  WriteText(SettingsPath(), text + sounds);
}

class FixedSizeScreen final : public Screen {
 public:
  FixedSizeScreen(int widthPx, int heightPx) : size_{widthPx, heightPx} {}
  ScreenSize PrimaryScreenSize() const override { return size_; }

 private:
  ScreenSize size_;
};

class SilentPlayer final : public MediaPlayer {
 public:
  void SetFileName(const std::string&) override {}
  void Open() override {}
  void Play() override {}
  void Stop() override {}
  PlayerMode Mode() const override { return PlayerMode::NotReady; }
};

// A created saver window, shown at the screen's size.
inline std::unique_ptr<TForm1> ShownSaver(int widthPx, int heightPx) {
  SaverServices services{
      std::make_shared<SeededRandomDraw>(),
      std::make_shared<FixedSizeScreen>(widthPx, heightPx),
      [] { return std::unique_ptr<MediaPlayer>(new SilentPlayer); },
      std::nullopt,
      [](const ErrorBoxPresenter& errors) { return CreateThreadPictureLoader({}, errors); },
      {}};
  auto form = std::make_unique<TForm1>(std::move(services));
  form->FormCreate();
  form->setGeometry(0, 0, widthPx, heightPx);
  form->show();
  QElapsedTimer waited;
  waited.start();
  while (form->windowHandle() == nullptr || !form->windowHandle()->isExposed()) {
    if (waited.elapsed() > 5000) {
      (void)std::fprintf(stderr, "the saver window was never exposed\n");
      std::exit(2);
    }
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  QApplication::processEvents();
  return form;
}

// One tick of the show until its picture is on the screen: the load runs on the
// saver's worker thread, the display step and the repaint follow.
inline void TickUntilShown(TForm1& form) {
  form.Timer1Timer();
  while (form.Loading()) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  form.repaint();
}

// Until the next tick's picture is decoded ahead, as the time between ticks
// leaves it to be; at most 30 s, the longest delay between ticks.
inline void WaitForTheNextPicture(TForm1& form) {
  QElapsedTimer waited;
  waited.start();
  // The worker's result wakes the loop: waiting costs no CPU of its own.
  while (!form.NextPictureReady() && waited.elapsed() < 30000) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
inline long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) {
      return std::atol(line.c_str() + prefix.size());
    }
  }
  return -1;
}

inline int OpenFileCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) {
      ++count;
    }
    closedir(dir);
  }
  return count;
}

// A fresh folder for the run's files and settings, set as XDG_CONFIG_HOME.
inline std::string BenchFolder(const char* name) {
  const std::string dir = (std::filesystem::temp_directory_path() /
                           (std::string(name) + "-" + std::to_string(getpid())))
                              .string();
  std::filesystem::create_directories(dir);
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  return dir;
}

}  // namespace orvalo::bench
