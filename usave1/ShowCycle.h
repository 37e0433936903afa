#pragma once

#include <QColor>
#include <QObject>
#include <functional>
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

// A picture chosen ahead of its tick, and what its load gave.
struct ChosenAhead {
  std::string path;
  // The choice's PicPos and LastPicPos, which the state takes at the tick.
  int picPos = 0;
  int lastPicPos = 0;
  // The ColorTick of its tick, whose colour its transparent parts are composed over.
  int colorTick = 0;
  ScreenSize sampledFor;
  // None while the load runs.
  std::optional<DrawnPicture> loaded;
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
  // font ahead of a listed MIDI file, the scans of listed folders, the choice and
  // load of the first tick's picture. True when there may be pictures to show,
  // and the ticks should start; otherwise the window has been told there is
  // nothing to show.
  bool Start();

  // One tick of the show: the colour counter, the sound restart, the picture
  // choice made ahead taken up and the sound choice; the display step follows at
  // once when the picture is decoded, else once it is. A tick that comes due
  // during a load waits, at most one, and runs right after that display step. A
  // tick whose picture a folder's scan has not found yet goes on when it is
  // found, and the ticks that come due meanwhile are dropped.
  void Tick();
  // True while a tick waits for its picture to be found (a folder's scan has not
  // reached it yet) or loaded. The next tick's picture is chosen and decoded
  // ahead, from the start and again once each tick has shown its picture, so that
  // a tick mostly finds it ready.
  bool Loading() const { return tickOpen_; }
  // True once the next tick's picture is chosen and decoded ahead, waiting for its
  // tick.
  bool NextPictureReady() const { return !tickOpen_ && !loading_ && ahead_ && ahead_->loaded; }
  // The screen has changed size after the first tick: the picture on the screen
  // was placed for the old size, so the next one comes at once, placed for the new
  // one; what was decoded ahead for the old size is decoded again.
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
  // The picture choice for the next tick, made ahead of it, and the start of its
  // load; when a folder's scan has not found the next picture yet, it waits for
  // it and is made once found.
  void ChooseAhead();
  // Starts the load of the picture chosen ahead for the screen as it is; a load
  // that ends on a screen of another size starts again.
  void LoadAhead();
  // The tick takes up the choice made ahead: the picture's position, then the
  // sound choice; the picture is shown once loaded.
  void TakeChoice();
  // The tick shows the picture decoded ahead, or decodes it again when its file
  // has changed or the screen has changed size since.
  void ShowAhead();
  // What a load for the boxes the next display step fills asks for, at the tick
  // whose ColorTick is `colorTick`; it takes the next backdrop to hold.
  LoadRequest RequestFor(ScreenSize screen, int colorTick);
  // Loads `path` at the tick for the boxes its display step fills.
  void LoadForDisplay(const std::string& path);
  // A load at the tick has ended: shown, made again for a screen that changed
  // size meanwhile, or failed. `sampledFor`: the screen the load sampled for.
  void LoadEnded(const DrawnPicture& loaded, const std::string& path, ScreenSize sampledFor);
  // The open tick goes on to show its picture once its choice is taken up and
  // nothing it needs is still loading.
  void GoOn();
  // True when PicInPic's next backdrop will show behind the picture that `loaded`
  // shows (its own, or the fallback) on `screen`, and is not made for it yet.
  bool BackdropMissing(const DrawnPicture& loaded, ScreenSize screen) const;
  // Makes the next backdrop for `screen` from the picture shown now: from the
  // pixels its box drew where those are all of it, else sampled from its file on
  // the worker; or stretched from the fallback picture. Then `then`.
  void EnsureBackdrop(ScreenSize screen, std::function<void()> then);
  // Samples the next backdrop from its file, then runs `then`.
  void RemakeBackdrop(ScreenSize sampledFor, std::function<void()> then);
  // The one place that decides what a load that failed shows: the fallback
  // picture, with one log line naming the file.
  void ShowFallback(const std::string& path, const std::string& failure);
  // The display step of the current mode with `loaded` staged, or the fallback
  // picture when it is null; then the next choice ahead, and a tick that waited
  // meanwhile.
  void ShowPicture(const DrawnPicture* loaded, const std::string& path);

  SaverState& state_;
  ShowWindow& window_;
  ShowServices services_;
  SaverImages images_;
  // The queued calls the cycle makes to itself; they go with it.
  QObject queue_;
  std::optional<ChosenAhead> ahead_;
  // A load runs: the next picture's, one at the tick, or the backdrop's.
  bool loading_ = false;
  // A tick has begun and waits for its picture: for the choice, or for the load.
  bool tickOpen_ = false;
  // The open tick has taken up its choice and drawn its sound.
  bool choiceTaken_ = false;
  // Another tick came due while the open one waited for a load.
  bool tickWaiting_ = false;
  // The choice ahead waits for the scan to find the next picture.
  bool waitingForScan_ = false;
  bool midiPrepared_ = false;
  // The file of the picture shown now, from which the next backdrop is sampled;
  // none when the fallback picture or nothing is shown.
  std::optional<std::string> backdropFrom_;
  bool fallbackShown_ = false;
  // The shown picture's pixels when its box drew every one of them at its own
  // size (a picture within the screen), and its kind; null otherwise.
  QImage shownWhole_;
  GraphicKind shownKind_ = GraphicKind::None;
  // Where backdrops sampled from shownWhole_ are made.
  SampleMemory backdropMemory_;
  // The screen that images_.nextBackdrop was made for; none until it is.
  std::optional<ScreenSize> backdropFor_;
  std::unique_ptr<FolderScanner> picScan_;
  std::unique_ptr<FolderScanner> wavScan_;
};

// Why a load shows the fallback picture instead of its file's; none when the
// file's picture is shown.
std::optional<std::string> LoadFailure(const DrawnPicture& loaded);

}  // namespace orvalo
