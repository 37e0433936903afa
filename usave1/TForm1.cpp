#include "usave1/TForm1.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <utility>

#include "platform/app/Application.h"
#include "platform/app/Colors.h"
#include "platform/app/Cursor.h"
#include "platform/app/Fonts.h"
#include "platform/app/Handlers.h"
#include "platform/app/HostWindow.h"
#include "settings/Settings.h"
#include "usave1/PictureChoice.h"
#include "usave1/SaverSettings.h"
#include "usave1/SaverSound.h"

namespace orvalo {

QPointer<TForm1> Form1;

SaverServices SystemSaverServices() {
  const std::optional<unsigned long> host = HostWindowFromEnvironment();
  std::shared_ptr<const Screen> screen;
  if (host) {
    screen = std::make_shared<HostWindowScreen>(*host);
  } else {
    screen = std::make_shared<QtScreen>();
  }
  return {
      std::make_shared<SeededRandomDraw>(),       std::move(screen), &CreateSystemMediaPlayer, host,
      [] { return CreateThreadPictureLoader(); }, &ShowErrorBox};
}

TForm1::TForm1(SaverServices services)
    : services_(std::move(services)),
      marker_(services_.hostWindow ? std::to_string(*services_.hostWindow) : std::string()),
      lblinfo_(new QLabel(this)),
      MediaPlayer1_(services_.makePlayer()),
      loader_(services_.makeLoader ? services_.makeLoader() : CreateThreadPictureLoader()) {
  // The designed caption and class name, by which window tools and scripts find the
  // slide show.
  setObjectName(QStringLiteral("TForm1"));
  setWindowTitle(QStringLiteral("tessivar"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
  SetColor(clPurple);

  lblinfo_->setObjectName(QStringLiteral("lblinfo"));
  lblinfo_->setGeometry(60, 223, 469, 106);
  lblinfo_->setWordWrap(true);
  // The message names a listed file: its path is shown as it stands, never as markup.
  lblinfo_->setTextFormat(Qt::PlainText);
  lblinfo_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPalette labelPalette = lblinfo_->palette();
  labelPalette.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
  lblinfo_->setPalette(labelPalette);
  lblinfo_->setText(QString::fromUtf8(kNoPicturesText));
  lblinfo_->hide();

  Timer1_.setTimerType(Qt::PreciseTimer);
  Timer1_.setInterval(1000);
  ConnectHandler(&Timer1_, &QTimer::timeout, this, &TForm1::Timer1Timer);

  MediaPlayer1_->OnNotify =
      Guarded(this, [](TForm1* form) { MediaPlayer1Notify(*form->MediaPlayer1_); });
}

TForm1::~TForm1() {
  Timer1_.stop();
  // A window deletes its child windows: ours leaves the host's wrapper first.
  if (host_ != nullptr && windowHandle() != nullptr) {
    windowHandle()->setParent(nullptr);
  }
  host_.reset();
  if (hookInstalled_ && Application() != nullptr) {
    Application()->OnMessage = nullptr;
  }
}

void TForm1::FormCreate() {
  // First: a write below that fails ends the creation with its box, and the
  // window it leaves must still end on a mouse button.
  if (Application() != nullptr) {
    Application()->OnMessage = [this](QWidget* receiver, const QEvent& event) {
      RunGuarded(this, [&] { deactivate(receiver, event); });
    };
    hookInstalled_ = true;
  }
  SettingsPath_ = SettingsPath();
  if (!SettingsFileExists(SettingsPath_)) {
    WriteSaverDefaults(SettingsPath_);
  }
  SaverState_.FirstTick = true;
  SaverState_.InOrder = true;
  SaverState_.SoundOn = false;
  ShowCursor(false);
  SaverState_.PicDisplay = DisplayMode::PicInPic;
  SaverState_.ColorSet = ColorSet::BlackOnly;
  SaverState_.LastPicPos = 0;
  SaverState_.ColorTick = 0;
  SetColor(clBlack);
  LoadSaverSettings();
  if (SaverState_.SoundOn && SaverState_.WavCount > 0) {
    SaverState_.CurWav = SaverState_.WavList[1];
    StartSound(SaverState_, *MediaPlayer1_);
  }
  PrepareMidiIfListed();
  StartScans();
  if (SaverState_.PicCount > 0 || SaverState_.PicScanning) {
    SaverState_.TileStep = 1;
    Timer1_.start();
  } else {
    ShowNothingToShow();
  }
}

void TForm1::PrepareMidiIfListed(int from) {
  if (!SaverState_.SoundOn || midiPrepared_) {
    return;
  }
  for (int i = from; i <= SaverState_.WavCount; ++i) {
    if (IsMidiFileName(SaverState_.WavList[i])) {
      // After the first frame and long before the first tick: the sound font is
      // loaded once, outside every tick.
      midiPrepared_ = true;
      QTimer::singleShot(0, this, [this] { MediaPlayer1_->PrepareMidi(); });
      return;
    }
  }
}

void TForm1::StartScans() {
  if (SaverState_.PicScanning) {
    picScan_ = std::make_unique<FolderScanner>(
        std::exchange(SaverState_.PicToScan, {}), ListKind::Pictures,
        [this](const PathList& found, bool done) {
          RunGuarded(this, [&] { PicturesFound(found, done); });
        });
  }
  if (SaverState_.SoundOn && SaverState_.WavScanning) {
    wavScan_ =
        std::make_unique<FolderScanner>(std::exchange(SaverState_.WavToScan, {}), ListKind::Sounds,
                                        [this](const PathList& found, bool done) {
                                          RunGuarded(this, [&] { SoundsFound(found, done); });
                                        });
  }
}

void TForm1::PicturesFound(const PathList& found, bool done) {
  AddScanned(SaverState_.PicList, SaverState_.PicCount, SaverState_.PicScanning, found, done);
  if (SaverState_.PicCount == 0 && !SaverState_.PicScanning) {
    ShowNothingToShow();
    return;
  }
  if (waitingForScan_) {
    waitingForScan_ = false;
    NextPictureChoice();
  }
}

void TForm1::SoundsFound(const PathList& found, bool done) {
  const int before = SaverState_.WavCount;
  AddScanned(SaverState_.WavList, SaverState_.WavCount, SaverState_.WavScanning, found, done);
  if (SaverState_.SoundOn && before == 0 && SaverState_.WavCount > 0) {
    SaverState_.CurWav = SaverState_.WavList[1];
    StartSound(SaverState_, *MediaPlayer1_);
  }
  PrepareMidiIfListed(before + 1);
}

void TForm1::ShowNothingToShow() {
  Timer1_.stop();
  waitingForScan_ = false;
  tickWaiting_ = false;
  infoShown_ = true;
  SetColor(clWhite);
  // The message shows with its font right after the first frame, which is the
  // white window; at once when that frame is on the screen already.
  if (firstFrameDone_) {
    lblinfo_->show();
  }
}

void TForm1::LoadSaverSettings() {
  if (const std::optional<std::string> missing = ReadSaverSettings(SaverState_, SettingsPath_)) {
    lblinfo_->setText(QString::fromStdString(*missing));
  }
}

void TForm1::CreationDone() {
  if (services_.hostWindow && EmbedInHost(*services_.hostWindow)) {
    return;
  }
  // A host covers its monitors itself and is the screen saver; run alone, the show
  // fills the primary screen, covers the other screens and keeps the server from
  // blanking it. The covers come first, so that a window manager gives the focus
  // to the show's window.
  covers_ =
      std::make_unique<ScreenCovers>([this](QScreen* primary) { FillScreen(primary); },
                                     palette().color(QPalette::Window), [this] { FormKeyDown(); });
  covers_->Follow();
  serverSaver_.emplace();
  showFullScreen();
  raise();
  activateWindow();
  setFocus();
}

void TForm1::FillScreen(QScreen* screen) {
  const QRect area = screen->geometry();
  if (this->screen() == screen && geometry() == area) {
    return;
  }
  const bool resized = geometry().size() != area.size();
  setScreen(screen);
  // Nothing maximises a window under a bare X server: the geometry is set first.
  setGeometry(area);
  // The picture on the screen was placed for the old size: once the show has
  // begun, the next one comes at once, placed for the new one. A load under way
  // is sampled again for the new size when it ends (ShowLoadedPicture), and is
  // that picture.
  if (resized && !SaverState_.FirstTick && Timer1_.isActive()) {
    Timer1_.start();
    if (!loading_) {
      // Called from the screens' signals: an error ends this tick as it would end
      // the timer's own.
      RunGuarded(this, [this] { Timer1Timer(); });
    }
  }
}

bool TForm1::EmbedInHost(unsigned long windowId) {
  const std::optional<ScreenSize> area = HostWindowSize(windowId);
  if (!area) {
    return false;
  }
  // The host's window is not ours: it is only borrowed as the parent of this one.
  host_.reset(QWindow::fromWinId(static_cast<WId>(windowId)));
  if (host_ == nullptr) {
    return false;
  }
  // A host that closes its window (a preview that closes, a host that dies) ends
  // the run, as a key would: the show has nowhere left to draw.
  hostWatch_ = std::make_unique<HostWindowWatch>(windowId, [this] { FormKeyDown(); });
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_NativeWindow);
  winId();
  windowHandle()->setParent(host_.get());
  const qreal ratio = devicePixelRatioF();
  setGeometry(0, 0, static_cast<int>(area->widthPx / ratio),
              static_cast<int>(area->heightPx / ratio));
  show();
  return true;
}

void TForm1::Timer1Timer() {
  if (waitingForScan_) {
    // The tick that waits for the scan shows the next picture as soon as it is
    // found; ticks meanwhile would only show the ones after it in a rush. The
    // sound goes on meanwhile, as at every tick.
    SoundRestartStep(SaverState_, *MediaPlayer1_);
    return;
  }
  if (loading_) {
    // Ticks that come due meanwhile coalesce, so a slow load never makes the show
    // rush through pictures to catch up: one waits.
    tickWaiting_ = true;
    return;
  }
  if (SaverState_.ColorTick > 20) {
    SaverState_.ColorTick = 0;
  }
  ++SaverState_.ColorTick;
  if (SaverState_.FirstTick) {
    SaverState_.FirstTick = false;
    Timer1_.setInterval(SaverState_.DelayMs);
  }
  SoundRestartStep(SaverState_, *MediaPlayer1_);
  NextPictureChoice();
}

void TForm1::NextPictureChoice() {
  if (!loader_) {
    return;
  }
  if (!ChoosePicPos(SaverState_, *services_.random)) {
    // The scan of a folder has not found the next picture yet; it goes on here
    // when it has.
    waitingForScan_ = true;
    return;
  }
  std::string path = SaverState_.PicList[static_cast<std::size_t>(SaverState_.PicPos)];
  PickNextSound(SaverState_, *services_.random);
  LoadForDisplay(path);
}

void TForm1::LoadForDisplay(const std::string& path) {
  loading_ = true;
  const ScreenSize screen = services_.screen->PrimaryScreenSize();
  // The worker samples the picture for the boxes the display step fills; what it
  // is given of the state is a copy, as the state is the GUI thread's.
  LoadRequest request;
  request.layout = [next = NextPlacementOf(SaverState_), screen](QSize upright) {
    return NextDrawnBoxes(next, screen, upright);
  };
  request.background = NextBackColor(SaverState_, palette().color(QPalette::Window)).rgb();
  if (backdropFrom_ && images_.nextBackdrop.Kind() != GraphicKind::None) {
    // The next backdrop is held only to show behind this picture: the load lets go
    // of it when the picture covers the screen, and gives it back otherwise.
    request.beneath = HeldBeneath{images_.nextBackdrop,
                                  [next = NextPlacementOf(SaverState_), screen](QSize upright) {
                                    return NextCoversBackdrop(next, screen, upright);
                                  }};
    images_.nextBackdrop.Clear();
  }
  loader_->Load(path, std::move(request), [this, path, screen](const DrawnPicture& loaded) {
    ShowLoadedPicture(loaded, path, screen);
  });
}

void TForm1::RemakeBackdrop(DrawnPicture failed, const std::string& path, ScreenSize sampledFor) {
  loading_ = true;
  failed.beneathLetGo = false;
  LoadRequest request;
  request.layout = [box = BackdropBox(sampledFor)](QSize) { return std::vector<DrawnBox>{box}; };
  request.background = NextBackColor(SaverState_, palette().color(QPalette::Window)).rgb();
  const std::string from = *backdropFrom_;
  loader_->Load(from, std::move(request),
                [this, failed = std::move(failed), path, sampledFor](const DrawnPicture& remade) {
                  // A file that has changed or gone since leaves the backdrop empty.
                  if (remade.loaded && !remade.drawn.empty()) {
                    TPicture picture;
                    picture.AssignDrawn(remade.kind, remade.upright, remade.drawn);
                    images_.nextBackdrop = BackdropOf(picture, sampledFor);
                  }
                  ShowLoadedPicture(failed, path, sampledFor);
                });
}

void TForm1::ShowLoadedPicture(const DrawnPicture& loaded, const std::string& path,
                               ScreenSize sampledFor) {
  loading_ = false;
  if (loaded.beneath.Kind() != GraphicKind::None) {
    images_.nextBackdrop = loaded.beneath;
  }
  const ScreenSize screen = services_.screen->PrimaryScreenSize();
  if (loaded.loaded &&
      (screen.widthPx != sampledFor.widthPx || screen.heightPx != sampledFor.heightPx)) {
    // The screen changed size during the load: the samples fit the old one.
    LoadForDisplay(path);
    return;
  }
  if (loaded.beneathLetGo && !loaded.loaded && backdropFrom_) {
    RemakeBackdrop(loaded, path, sampledFor);
    return;
  }
  bool staged = false;
  const DisplayHooks hooks{
      *services_.screen,
      [&] { staged = StageLoaded(loaded, path, images_.Image5, images_.imagjunk); },
      [this](const QColor& color) { SetColor(color); }};
  DisplayStep(SaverState_, images_, hooks);
  backdropFrom_ = staged ? std::optional(path) : std::nullopt;
  images_.Image5.Clear();
  update();
  if (tickWaiting_) {
    tickWaiting_ = false;
    Timer1Timer();
  }
}

void TForm1::FormKeyDown() {
  Timer1_.stop();
  close();
}

void TForm1::deactivate(QWidget* /*receiver*/, const QEvent& event) {
  if (SaverState_.Closing) {
    return;
  }
  if (event.type() == QEvent::MouseButtonPress) {
    const Qt::MouseButton button = static_cast<const QMouseEvent&>(event).button();
    SaverState_.Closing =
        button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton;
  }
  if (!SaverState_.Closing) {
    return;
  }
  Timer1_.stop();
  StopIfPlaying(*MediaPlayer1_);
  close();
}

void TForm1::SetColor(const QColor& color) {
  QPalette windowPalette = palette();
  windowPalette.setColor(QPalette::Window, color);
  setPalette(windowPalette);
  if (covers_ != nullptr) {
    covers_->SetColor(color);
  }
}

bool TForm1::event(QEvent* event) {
  // Every key ends the run, Tab included, before focus navigation can take it.
  if (event->type() == QEvent::KeyPress) {
    FormKeyDown();
    return true;
  }
  return QWidget::event(event);
}

void TForm1::AfterFirstFrame() {
  lblinfo_->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 16, true));
  if (infoShown_) {
    lblinfo_->show();
  }
  firstFrameDone_ = true;
  if (OnFirstFrame) {
    OnFirstFrame();
  }
}

void TForm1::paintEvent(QPaintEvent* /*event*/) {
  if (!firstFramePainted_) {
    firstFramePainted_ = true;
    QTimer::singleShot(0, this, &TForm1::AfterFirstFrame);
  }
  const ScreenSize screen = services_.screen->PrimaryScreenSize();
  QPainter painter(this);
  images_.stacking.Paint(painter, QRect(0, 0, screen.widthPx, screen.heightPx),
                         devicePixelRatioF());
}

void TForm1::closeEvent(QCloseEvent* event) {
  Timer1_.stop();
  // The run ends now: a load still running is abandoned, its result never shown.
  loader_.reset();
  picScan_.reset();
  wavScan_.reset();
  marker_.Release();
  if (covers_ != nullptr) {
    covers_->CloseAll();
  }
  serverSaver_.reset();
  QWidget::closeEvent(event);
}

}  // namespace orvalo
