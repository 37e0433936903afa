#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace orvalo {

// A borderless, top-most window in one plain colour over the whole of one screen
// that the slide show does not use. The pointer is hidden over it as over every
// window of the program; any key on it is handed to `onKey`. Mouse buttons reach
// the application's input hook like those of any other window.
class CoverWindow final : public QWidget {
  Q_OBJECT

 public:
  CoverWindow(QScreen* screen, const QColor& color, std::function<void()> onKey);

  QScreen* CoveredScreen() const { return screen_; }
  void SetColor(const QColor& color);

 private:
  void Place();
  bool event(QEvent* event) override;

  QPointer<QScreen> screen_;
  std::function<void()> onKey_;
};

// Where the show and the covers go on one arrangement of screens: the show over
// the whole of the primary screen, and a cover over each other screen that shares
// no pixel with it (a screen that mirrors the primary, or one that stands for the
// whole of a desktop split into monitors, would put its cover over the show).
struct ScreenPlan {
  // The primary screen's geometry; empty when no screen is the primary.
  QRect show;
  // One flag per screen, in the order given: whether a cover goes over it. With
  // no primary there is no show to spare, and every screen is covered.
  std::vector<bool> covered;
};
// `screens` are the screens' geometries; `primary` is the index of the primary
// among them, or -1 for none.
ScreenPlan PlanScreens(const std::vector<QRect>& screens, int primary);

// The cover windows of a run started without a host: one for every screen that
// shares no pixel with the primary screen, which the show fills, kept so while
// screens come and go, change their place and the primary changes.
class ScreenCovers final : public QObject {
  Q_OBJECT

 public:
  // `placeShow` is handed the primary screen at the start and after every change
  // of the screens, before the covers follow, so that the show can fill it: the
  // window system keeps a window where it was when its monitor goes or comes.
  ScreenCovers(std::function<void(QScreen*)> placeShow, const QColor& color,
               std::function<void()> onKey);
  ~ScreenCovers() override;

  // Covers the application's screens now and follows its screens from then on.
  void Follow();
  // Covers each of `screens` that needs it beside a show over `showScreen`, and
  // lets go of the other covers.
  void Sync(const QList<QScreen*>& screens, const QScreen* showScreen);
  // The colour of every cover, now and of covers made later.
  void SetColor(const QColor& color);
  // Hides every cover at once and stops following the screens; the windows go
  // once control is back in the event loop, since a cover's own key may be what
  // closes them.
  void CloseAll();

  const std::vector<std::unique_ptr<CoverWindow>>& Windows() const { return windows_; }

 private:
  void SyncWithApplication();
  void DropClosed();

  std::function<void(QScreen*)> placeShow_;
  QColor color_;
  std::function<void()> onKey_;
  std::vector<std::unique_ptr<CoverWindow>> windows_;
  std::vector<std::unique_ptr<CoverWindow>> closed_;
  bool following_ = false;
};

}  // namespace orvalo
