#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/app/Clock.h"
#include "platform/app/Screen.h"
#include "platform/app/SingleInstance.h"
#include "platform/media/MediaPlayer.h"
#include "usave1/Display.h"
#include "usave1/RandomDraw.h"
#include "usave1/SaverState.h"

namespace orvalo {

// What the saver window takes from outside; tests replace any of it.
struct SaverServices {
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<const Screen> screen;
  std::function<std::unique_ptr<MediaPlayer>()> makePlayer;
  // The window of a screen-saver host to draw into, instead of a full-screen window.
  std::optional<unsigned long> hostWindow;
};

// The system's clock, the primary screen (or the host's window, when the
// environment names one) and the SDL player.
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
  // Shows the window over the whole primary screen once creation is done.
  void CreationDone();

  // One tick of the show.
  void Timer1Timer();
  // Any key ends the run.
  void FormKeyDown();
  // The application-wide input hook: a mouse button press ends the run, once.
  void deactivate(QWidget* receiver, const QEvent& event);

  const SaverState& State() const { return SaverState_; }
  QTimer& Timer1() { return Timer1_; }
  QLabel& lblinfo() { return *lblinfo_; }
  MediaPlayer& MediaPlayer1() { return *MediaPlayer1_; }
  const SaverImages& Images() const { return images_; }

 private:
  void LoadSaverSettings();
  // Loads the MIDI sound font ahead of the ticks when a listed sound needs it.
  void PrepareMidiIfListed();
  // Shows the window inside the host's window at its size; false when there is none.
  bool EmbedInHost(unsigned long windowId);
  void SetColor(const QColor& color);
  // The display step of the current mode, with the picture choice; the boxes are
  // drawn once the tick has returned.
  void ShowNextPicture();

  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

  SaverServices services_;
  SaverState SaverState_;
  RandomDraw random_;
  std::string SettingsPath_;
  SaverWindowMarker marker_;
  bool hookInstalled_ = false;
  QWindow* host_ = nullptr;

  QTimer Timer1_;
  QLabel* lblinfo_;
  std::unique_ptr<MediaPlayer> MediaPlayer1_;
  SaverImages images_;
};

// The saver window of this process, once created.
extern TForm1* Form1;

}  // namespace orvalo
