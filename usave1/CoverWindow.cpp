#include "usave1/CoverWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <algorithm>

namespace orvalo {

CoverWindow::CoverWindow(QScreen* screen, const QColor& color, std::function<void()> onKey)
    : screen_(screen), onKey_(std::move(onKey)) {
  setObjectName(QStringLiteral("cover"));
  setWindowTitle(QStringLiteral("Orvalo Screensaver"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
  SetColor(color);
  Place();
  connect(screen, &QScreen::geometryChanged, this, &CoverWindow::Place);
}

void CoverWindow::Place() {
  if (screen_ == nullptr) {
    return;
  }
  setScreen(screen_);
  // Nothing maximises a window under a bare X server: the geometry is set first.
  setGeometry(screen_->geometry());
}

void CoverWindow::SetColor(const QColor& color) {
  QPalette windowPalette = palette();
  windowPalette.setColor(QPalette::Window, color);
  setPalette(windowPalette);
}

bool CoverWindow::event(QEvent* event) {
  // Every key counts, Tab included, before focus navigation can take it.
  if (event->type() == QEvent::KeyPress) {
    if (onKey_) {
      onKey_();
    }
    return true;
  }
  return QWidget::event(event);
}

ScreenCovers::ScreenCovers(std::function<QScreen*()> showScreen, const QColor& color,
                           std::function<void()> onKey)
    : showScreen_(std::move(showScreen)), color_(color), onKey_(std::move(onKey)) {}

ScreenCovers::~ScreenCovers() = default;

void ScreenCovers::Follow() {
  if (!following_) {
    following_ = true;
    // A screen that goes is already out of the application's list when these come.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &ScreenCovers::SyncWithApplication);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &ScreenCovers::SyncWithApplication);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this,
            &ScreenCovers::SyncWithApplication);
  }
  SyncWithApplication();
}

void ScreenCovers::SyncWithApplication() {
  const QList<QScreen*> screens = QGuiApplication::screens();
  for (QScreen* screen : screens) {
    // A screen that moves may come to share pixels with the show's, or cease to.
    connect(screen, &QScreen::geometryChanged, this, &ScreenCovers::SyncWithApplication,
            Qt::UniqueConnection);
  }
  Sync(screens, showScreen_ ? showScreen_() : nullptr);
}

bool ScreenCovers::NeedsCover(const QScreen* screen, const QScreen* showScreen) {
  // A screen that shares pixels with the show's (a mirrored output, or one screen
  // for the whole of a desktop split into monitors) would put its cover over the
  // show itself.
  return showScreen == nullptr ||
         (screen != showScreen && !screen->geometry().intersects(showScreen->geometry()));
}

void ScreenCovers::Sync(const QList<QScreen*>& screens, const QScreen* showScreen) {
  std::erase_if(windows_, [&](const std::unique_ptr<CoverWindow>& window) {
    QScreen* covered = window->CoveredScreen();
    return covered == nullptr || !screens.contains(covered) || !NeedsCover(covered, showScreen);
  });
  for (QScreen* screen : screens) {
    if (!NeedsCover(screen, showScreen)) {
      continue;
    }
    const bool covered = std::any_of(windows_.begin(), windows_.end(), [&](const auto& window) {
      return window->CoveredScreen() == screen;
    });
    if (!covered) {
      windows_.push_back(std::make_unique<CoverWindow>(screen, color_, onKey_));
      windows_.back()->showFullScreen();
      windows_.back()->raise();
    }
  }
}

void ScreenCovers::SetColor(const QColor& color) {
  color_ = color;
  for (const auto& window : windows_) {
    window->SetColor(color);
  }
}

void ScreenCovers::CloseAll() {
  if (following_) {
    disconnect(qGuiApp, nullptr, this, nullptr);
    for (QScreen* screen : QGuiApplication::screens()) {
      disconnect(screen, nullptr, this, nullptr);
    }
    following_ = false;
  }
  for (auto& window : windows_) {
    window->hide();
    closed_.push_back(std::move(window));
  }
  windows_.clear();
  QMetaObject::invokeMethod(this, &ScreenCovers::DropClosed, Qt::QueuedConnection);
}

void ScreenCovers::DropClosed() {
  closed_.clear();
}

}  // namespace orvalo
