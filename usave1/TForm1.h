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
#include "platform/media/MediaPlayer.h"
#include "platform/picture/PictureLoader.h"
#include "usave1/CoverWindow.h"
#include "usave1/Display.h"
#include "usave1/RandomDraw.h"
#include "usave1/SaverState.h"
#include "usave1/ShowCycle.h"

namespace orvalo {

// What the saver window takes from outside; tests replace any of it.
struct SaverServices {
  // The one generator of the run's random draws, pictures and sounds alike.
  std::shared_ptr<RandomDraw> random;
  std::shared_ptr<const Screen> screen;
  std::function<std::unique_ptr<MediaPlayer>()> makePlayer;
  // The window of a screen-saver host to draw into, instead of a full-screen window.
  std::optional<unsigned long> hostWindow;
  // Decodes the pictures beside the GUI thread, giving each result as a handler
  // whose errors go to the presenter given; none: a worker thread of its own.
  std::function<std::unique_ptr<PictureLoader>(const ErrorBoxPresenter& errors)> makeLoader;
  // Shows the general error box for an error that ended one of the window's
  // handlers, with the box's title and finished text; none: the real box.
  ErrorBoxPresenter presentError;
};

// A generator seeded from the system's entropy source, the primary screen (or the
// host's window, when the environment names one), the SDL player and the worker
// thread's loader.
SaverServices SystemSaverServices();

// The saver window: the whole slide-show role. Full screen, borderless, on top;
// ended by any key or by a left, right or middle mouse button anywhere. The show's
// cycle runs in it (ShowCycle): the window drives its ticks, draws its boxes and
// takes the input that ends the run.
class TForm1 final : public QWidget, private ShowWindow {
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

  // One tick of the show (ShowCycle::Tick).
  void Timer1Timer();
  // True while the next picture is being found or loaded (ShowCycle::Loading).
  bool Loading() const { return cycle_.Loading(); }
  // True once the next tick's picture is ready (ShowCycle::NextPictureReady).
  bool NextPictureReady() const { return cycle_.NextPictureReady(); }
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
  const SaverImages& Images() const { return cycle_.Images(); }
  // The windows over the other screens; null in a host's window and before the
  // window is shown.
  ScreenCovers* Covers() { return covers_.get(); }

 private:
  void LoadSaverSettings();
  // Puts the window over the whole of `screen`, where a run without a host keeps it.
  void FillScreen(QScreen* screen);
  // Shows the window inside the host's window at its size; false when there is none.
  bool EmbedInHost(unsigned long windowId);
  // What the first frame need not wait for: looking up the label's font takes the
  // font configuration's whole start-up.
  void AfterFirstFrame();

  // What the show's cycle asks of the window.
  QColor Color() const override;
  void SetColor(const QColor& color) override;
  void SetTickInterval(int ms) override;
  // The state of a run whose lists hold no picture, known at its start or once
  // the scans have ended.
  void NothingToShow() override;
  void Repaint() override;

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
  ShowCycle cycle_;
  bool firstFramePainted_ = false;
  bool firstFrameDone_ = false;
  bool infoShown_ = false;
  std::unique_ptr<ScreenCovers> covers_;
  std::optional<ServerSaverSuspension> serverSaver_;
};

// The saver window of this process, once created; null again once destroyed.
extern QPointer<TForm1> Form1;

}  // namespace orvalo
