#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/ErrorBox.h"
#include "platform/app/HostWindow.h"
#include "platform/app/Screen.h"
#include "platform/app/ServerSaver.h"
#include "platform/app/SingleInstance.h"
#include "platform/files/FolderScanner.h"
#include "platform/media/MediaPlayer.h"
#include "platform/picture/PictureLoader.h"
#include "usave1/CoverWindow.h"
#include "usave1/Display.h"
#include "usave1/RandomDraw.h"
#include "usave1/SaverState.h"

namespace orvalo {

// What the saver window takes from outside; tests replace any of it.
struct SaverServices {
  // The one generator of the run's random draws, pictures and sounds alike.
  std::shared_ptr<RandomDraw> random;
  std::shared_ptr<const Screen> screen;
  std::function<std::unique_ptr<MediaPlayer>()> makePlayer;
  // The window of a screen-saver host to draw into, instead of a full-screen window.
  std::optional<unsigned long> hostWindow;
  // Decodes the pictures beside the GUI thread; none: a worker thread of its own.
  std::function<std::unique_ptr<PictureLoader>()> makeLoader;
  // Shows the general error box for an error that ended one of the window's
  // handlers, with the box's title and finished text; none: the real box.
  ErrorBoxPresenter presentError;
};

// A generator seeded from the system's entropy source, the primary screen (or the
// host's window, when the environment names one), the SDL player and the worker
// thread's loader.
SaverServices SystemSaverServices();

// The saver window: the whole slide-show role. Full screen, borderless, on top;
// ended by any key or by a left, right or middle mouse button anywhere.
class TForm1 final : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(SaverServices services = SystemSaverServices());
  ~TForm1() override;

  // The creation handler: settings, pointer, hook, lists, first sound, timer.
  void FormCreate();
  // Shows the window over the whole primary screen once creation is done, covers
  // every other screen and holds the X server's own screen saver off meanwhile;
  // the window and the covers follow the primary as monitors come and go. In a
  // host's window instead: the run ends when that window is destroyed.
  void CreationDone();

  // One tick of the show, up to the picture and sound choices; the display step
  // follows once the chosen picture is loaded. A tick that comes due during a load
  // waits, at most one, and runs right after that display step. A tick whose
  // picture a folder's scan has not found yet goes on when it is found, and the
  // ticks that come due meanwhile are dropped.
  void Timer1Timer();
  // True while the next picture is being found (a folder's scan has not reached
  // it yet) or loaded.
  bool Loading() const { return loading_ || waitingForScan_; }
  // True once the first frame is on the screen and what waited for it is done: the
  // label's font and, when there is nothing to show, the label itself.
  bool FirstFrameDone() const { return firstFrameDone_; }
  // Runs once, right after the first frame; for what the program itself can defer.
  std::function<void()> OnFirstFrame;
  // Any key ends the run.
  void FormKeyDown();
  // Where the errors of the window's handlers go (see RunGuarded).
  const ErrorBoxPresenter& HandlerErrors() const { return services_.presentError; }
  // The application-wide input hook: a mouse button press ends the run, once.
  void deactivate(QWidget* receiver, const QEvent& event);

  const SaverState& State() const { return SaverState_; }
  QTimer& Timer1() { return Timer1_; }
  QLabel& lblinfo() { return *lblinfo_; }
  MediaPlayer& MediaPlayer1() { return *MediaPlayer1_; }
  const SaverImages& Images() const { return images_; }
  // The windows over the other screens; null in a host's window and before the
  // window is shown.
  ScreenCovers* Covers() { return covers_.get(); }

 private:
  void LoadSaverSettings();
  // Loads the MIDI sound font ahead of the ticks when a listed sound from
  // position `from` on needs it.
  void PrepareMidiIfListed(int from = 1);
  // Starts the scans of the listed folders beside the show.
  void StartScans();
  void PicturesFound(const PathList& found, bool done);
  void SoundsFound(const PathList& found, bool done);
  // The state of a run whose lists hold no picture, known at its start or once
  // the scans have ended.
  void ShowNothingToShow();
  // Puts the window over the whole of `screen`, where a run without a host keeps it.
  void FillScreen(QScreen* screen);
  // Shows the window inside the host's window at its size; false when there is none.
  bool EmbedInHost(unsigned long windowId);
  void SetColor(const QColor& color);
  // What the first frame need not wait for: looking up the label's font takes the
  // font configuration's whole start-up.
  void AfterFirstFrame();
  // The picture choice and the sound choice, then the load of the chosen picture.
  void NextPictureChoice();
  // Loads `path` for the boxes the next display step fills.
  void LoadForDisplay(const std::string& path);
  // The display step of the current mode with the loaded picture staged; the boxes
  // are drawn once it has returned. `sampledFor`: the screen the load sampled for.
  void ShowLoadedPicture(const DrawnPicture& loaded, const std::string& path,
                         ScreenSize sampledFor);
  // The load of `path` failed after letting go of the next backdrop: it is made
  // again from its file, and the failed picture then shown in front of it.
  void RemakeBackdrop(DrawnPicture failed, const std::string& path, ScreenSize sampledFor);

  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

  SaverServices services_;
  SaverState SaverState_;
  std::string SettingsPath_;
  SaverWindowMarker marker_;
  bool hookInstalled_ = false;
  // The host's window, which stays the host's: this object only wraps it as the
  // parent of ours, and deleting the wrapper leaves the window itself alone.
  std::unique_ptr<QWindow> host_;
  std::unique_ptr<HostWindowWatch> hostWatch_;

  QTimer Timer1_;
  QLabel* lblinfo_;
  std::unique_ptr<MediaPlayer> MediaPlayer1_;
  SaverImages images_;
  std::unique_ptr<PictureLoader> loader_;
  bool firstFramePainted_ = false;
  bool firstFrameDone_ = false;
  bool infoShown_ = false;
  bool loading_ = false;
  // The file of the picture that images_.nextBackdrop was made from; none when it
  // holds the fallback picture's or nothing.
  std::optional<std::string> backdropFrom_;
  bool tickWaiting_ = false;
  // A tick's picture choice waits for the scan to find the next picture.
  bool waitingForScan_ = false;
  bool midiPrepared_ = false;
  std::unique_ptr<FolderScanner> picScan_;
  std::unique_ptr<FolderScanner> wavScan_;
  std::unique_ptr<ScreenCovers> covers_;
  std::optional<ServerSaverSuspension> serverSaver_;
};

// The saver window of this process, once created; null again once destroyed.
extern QPointer<TForm1> Form1;

}  // namespace orvalo
