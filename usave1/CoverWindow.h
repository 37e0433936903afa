#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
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

// The cover windows of a run started without a host: one for every screen that
// shares no pixel with the one the show is on, kept so while screens come and go
// and change their place.
class ScreenCovers final : public QObject {
  Q_OBJECT

 public:
  // `showScreen` tells the screen the show is on, asked afresh at every change.
  ScreenCovers(std::function<QScreen*()> showScreen, const QColor& color,
               std::function<void()> onKey);
  ~ScreenCovers() override;

  // Covers the application's screens now and follows its screens from then on.
  void Follow();
  // Covers each of `screens` that needs it beside `showScreen`, and lets go of
  // the other covers.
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
  static bool NeedsCover(const QScreen* screen, const QScreen* showScreen);
  void DropClosed();

  std::function<QScreen*()> showScreen_;
  QColor color_;
  std::function<void()> onKey_;
  std::vector<std::unique_ptr<CoverWindow>> windows_;
  std::vector<std::unique_ptr<CoverWindow>> closed_;
  bool following_ = false;
};

}  // namespace orvalo
