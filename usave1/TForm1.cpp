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
  return {std::make_shared<SeededRandomDraw>(),
          std::move(screen),
          &CreateSystemMediaPlayer,
          host,
          [](const ErrorBoxPresenter& errors) { return CreateThreadPictureLoader({}, errors); },
          &ShowErrorBox};
}

TForm1::TForm1(SaverServices services)
    : services_(std::move(services)),
      marker_(services_.hostWindow ? std::to_string(*services_.hostWindow) : std::string()),
      lblinfo_(new QLabel(this)),
      MediaPlayer1_(services_.makePlayer()),
      cycle_(SaverState_, *this,
             {services_.random, services_.screen, MediaPlayer1_.get(),
              services_.makeLoader ? services_.makeLoader(services_.presentError)
                                   : CreateThreadPictureLoader({}, services_.presentError),
              services_.presentError}) {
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
  if (cycle_.Start()) {
    Timer1_.start();
  }
}

void TForm1::NothingToShow() {
  Timer1_.stop();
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
  // begun, the next one comes at once, placed for the new one.
  if (resized && !SaverState_.FirstTick && Timer1_.isActive()) {
    Timer1_.start();
    // Called from the screens' signals: an error ends this tick as it would end
    // the timer's own.
    RunGuarded(this, [this] { cycle_.ScreenResized(); });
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
  cycle_.Tick();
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

QColor TForm1::Color() const {
  return palette().color(QPalette::Window);
}

void TForm1::SetTickInterval(int ms) {
  Timer1_.setInterval(ms);
}

void TForm1::Repaint() {
  update();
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
  cycle_.Images().stacking.Paint(painter, QRect(0, 0, screen.widthPx, screen.heightPx),
                                 devicePixelRatioF());
}

void TForm1::closeEvent(QCloseEvent* event) {
  Timer1_.stop();
  cycle_.End();
  marker_.Release();
  if (covers_ != nullptr) {
    covers_->CloseAll();
  }
  serverSaver_.reset();
  QWidget::closeEvent(event);
}

}  // namespace orvalo
