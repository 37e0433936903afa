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

ScreenPlan PlanScreens(const std::vector<QRect>& screens, int primary) {
  ScreenPlan plan;
  const bool hasPrimary = primary >= 0 && static_cast<std::size_t>(primary) < screens.size();
  if (hasPrimary) {
    plan.show = screens[static_cast<std::size_t>(primary)];
  }
  plan.covered.reserve(screens.size());
  for (std::size_t index = 0; index < screens.size(); ++index) {
    plan.covered.push_back(!hasPrimary || (index != static_cast<std::size_t>(primary) &&
                                           !screens[index].intersects(plan.show)));
  }
  return plan;
}

ScreenCovers::ScreenCovers(std::function<void(QScreen*)> placeShow, const QColor& color,
                           std::function<void()> onKey)
    : placeShow_(std::move(placeShow)), color_(color), onKey_(std::move(onKey)) {}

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
  // The primary, not the screen Qt files the show's window under: when the primary
  // monitor goes, Qt moves the window to another screen while it stays where it was.
  QScreen* primary = QGuiApplication::primaryScreen();
  if (placeShow_ && primary != nullptr) {
    placeShow_(primary);
  }
  Sync(screens, primary);
}

void ScreenCovers::Sync(const QList<QScreen*>& screens, const QScreen* showScreen) {
  std::vector<QRect> geometries;
  geometries.reserve(static_cast<std::size_t>(screens.size()));
  for (const QScreen* screen : screens) {
    geometries.push_back(screen->geometry());
  }
  int showIndex = static_cast<int>(screens.indexOf(showScreen));
  if (showIndex < 0 && showScreen != nullptr) {
    // A show on a screen not listed still keeps its pixels free of covers.
    geometries.push_back(showScreen->geometry());
    showIndex = static_cast<int>(geometries.size()) - 1;
  }
  const ScreenPlan plan = PlanScreens(geometries, showIndex);
  const auto needsCover = [&](const QScreen* screen) {
    const qsizetype index = screens.indexOf(screen);
    return index >= 0 && plan.covered[static_cast<std::size_t>(index)];
  };
  std::erase_if(windows_, [&](const std::unique_ptr<CoverWindow>& window) {
    QScreen* covered = window->CoveredScreen();
    return covered == nullptr || !needsCover(covered);
  });
  for (QScreen* screen : screens) {
    if (!needsCover(screen)) {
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
