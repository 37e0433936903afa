#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "platform/app/Screen.h"

namespace orvalo {

// The X11 window a screen-saver host asks the saver to draw into, from the
// environment variable XSCREENSAVER_WINDOW: decimal or "0x" hexadecimal, nothing
// else around it, a valid X window id (1 to 2^29 - 1). Empty when unset or
// malformed. The window drawn into and the single-instance marker both take this
// one value.
std::optional<unsigned long> HostWindowFromEnvironment();

// The number as it stands in the text, under the same rules.
std::optional<unsigned long> ParseWindowId(const std::string& text);

// The size of X11 window `windowId` in device pixels; empty when it does not exist
// or the program does not run on X11.
std::optional<ScreenSize> HostWindowSize(unsigned long windowId);

// The host window's size in device pixels, read afresh at every call.
class HostWindowScreen final : public Screen {
 public:
  explicit HostWindowScreen(unsigned long windowId) : windowId_(windowId) {}
  ScreenSize PrimaryScreenSize() const override;

 private:
  unsigned long windowId_;
};

// Watches X11 window `windowId`, which another client owns, and calls `onGone`
// from the event loop once the window is destroyed, or right away (from the loop)
// when it does not exist when the watch begins. Does nothing off X11.
class HostWindowWatch final : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  HostWindowWatch(unsigned long windowId, std::function<void()> onGone);
  ~HostWindowWatch() override;
  HostWindowWatch(const HostWindowWatch&) = delete;
  HostWindowWatch& operator=(const HostWindowWatch&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  void Gone();

  unsigned long windowId_;
  std::function<void()> onGone_;
  bool installed_ = false;
};

}  // namespace orvalo
