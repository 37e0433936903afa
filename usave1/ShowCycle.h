#pragma once

#include <QColor>
#include <QObject>
#include <memory>
#include <optional>
#include <string>

#include "platform/app/ErrorBox.h"
#include "platform/app/Screen.h"
#include "platform/files/FolderScanner.h"
#include "platform/media/MediaPlayer.h"
#include "platform/picture/PictureLoader.h"
#include "usave1/Display.h"
#include "usave1/RandomDraw.h"
#include "usave1/SaverState.h"

namespace orvalo {

// What the show's cycle asks of the window it runs in.
class ShowWindow {
 public:
  virtual ~ShowWindow() = default;
  // The window's background colour now, and a new one.
  virtual QColor Color() const = 0;
  virtual void SetColor(const QColor& color) = 0;
  // From the first tick on the ticks come every `ms` milliseconds.
  virtual void SetTickInterval(int ms) = 0;
  // The lists hold no picture: the ticks stop, and the window says so.
  virtual void NothingToShow() = 0;
  // The boxes have changed: they are drawn again.
  virtual void Repaint() = 0;
};

// What the cycle takes from outside; tests replace any of it.
struct ShowServices {
  // The one generator of the run's random draws, pictures and sounds alike.
  std::shared_ptr<RandomDraw> random;
  std::shared_ptr<const Screen> screen;
  MediaPlayer* player = nullptr;
  std::unique_ptr<PictureLoader> loader;
  // Where the errors of the workers' deliveries go (the loader's results, the
  // folder scans' finds): the window's presenter; none: the general error box.
  ErrorBoxPresenter presentError;
};

// The slide show's cycle, apart from any window: the ticks, the picture and
// sound choices, the load of each picture beside the GUI thread, the wait for a
// folder's scan, the display step with its colour counter, and what a failed
// load shows. The window it runs in drives it (Start, Tick) and draws its boxes.
// GUI thread only.
class ShowCycle final {
 public:
  // `state` and `window` outlive the cycle; `state` holds the settings and lists
  // read at start.
  ShowCycle(SaverState& state, ShowWindow& window, ShowServices services);
  ~ShowCycle();

  ShowCycle(const ShowCycle&) = delete;
  ShowCycle& operator=(const ShowCycle&) = delete;

  // The run's start, once the settings are read: the first sound, the sound
  // font ahead of a listed MIDI file, the scans of listed folders. True when there
  // may be pictures to show, and the ticks should start; otherwise the window has
  // been told there is nothing to show.
  bool Start();

  // One tick of the show, up to the picture and sound choices; the display step
  // follows once the chosen picture is loaded. A tick that comes due during a load
  // waits, at most one, and runs right after that display step. A tick whose
  // picture a folder's scan has not found yet goes on when it is found, and the
  // ticks that come due meanwhile are dropped.
  void Tick();
  // True while the next picture is being found (a folder's scan has not reached
  // it yet) or loaded.
  bool Loading() const { return loading_ || waitingForScan_; }
  // The screen has changed size after the first tick: the picture on the screen
  // was placed for the old size, so the next one comes at once, placed for the new
  // one. A load under way is sampled again for the new size when it ends.
  void ScreenResized();
  // The run ends: a load or scan still running is abandoned, its result never
  // shown.
  void End();

  const SaverImages& Images() const { return images_; }

 private:
  // Loads the MIDI sound font ahead of the ticks when a listed sound from
  // position `from` on needs it.
  void PrepareMidiIfListed(int from = 1);
  void StartScans();
  void PicturesFound(const PathList& found, bool done);
  void SoundsFound(const PathList& found, bool done);
  void ShowNothingToShow();
  // The picture choice and the sound choice, then the load of the chosen picture.
  void NextPictureChoice();
  // Loads `path` for the boxes the next display step fills.
  void LoadForDisplay(const std::string& path);
  // A load has ended: shown, made again for a screen that changed size meanwhile,
  // or failed. `sampledFor`: the screen the load sampled for.
  void LoadEnded(const DrawnPicture& loaded, const std::string& path, ScreenSize sampledFor);
  // The one place that decides what a load that failed shows: the fallback
  // picture, with one log line naming the file, in front of the backdrop the load
  // let go of, which is made again from its file first.
  void ShowFailed(const DrawnPicture& failed, const std::string& path, ScreenSize sampledFor);
  void RemakeBackdrop(const std::string& failure, const std::string& path, ScreenSize sampledFor);
  void ShowFallback(const std::string& path, const std::string& failure);
  // The display step of the current mode with `loaded` staged, or the fallback
  // picture when it is null; then a tick that waited meanwhile.
  void ShowPicture(const DrawnPicture* loaded, const std::string& path);

  SaverState& state_;
  ShowWindow& window_;
  ShowServices services_;
  SaverImages images_;
  // The queued calls the cycle makes to itself; they go with it.
  QObject queue_;
  bool loading_ = false;
  bool tickWaiting_ = false;
  // A tick's picture choice waits for the scan to find the next picture.
  bool waitingForScan_ = false;
  bool midiPrepared_ = false;
  // The file of the picture that images_.nextBackdrop was made from; none when it
  // holds the fallback picture's or nothing.
  std::optional<std::string> backdropFrom_;
  std::unique_ptr<FolderScanner> picScan_;
  std::unique_ptr<FolderScanner> wavScan_;
};

// Why a load shows the fallback picture instead of its file's; none when the
// file's picture is shown.
std::optional<std::string> LoadFailure(const DrawnPicture& loaded);

}  // namespace orvalo
