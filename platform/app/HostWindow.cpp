#include "platform/app/HostWindow.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <charconv>
#include <cstdlib>

namespace orvalo {

std::optional<unsigned long> ParseWindowId(const std::string& text) {
  int base = 10;
  std::size_t start = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    start = 2;
  }
  unsigned long id = 0;
  const char* first = text.data() + start;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, id, base);
  // The X server gives out ids of 29 bits (its protocol keeps the top three of 32
  // clear); a larger number names no window, and cut to 32 bits it would name
  // another one than the single-instance marker does.
  constexpr unsigned long kLargestWindowId = 0x1FFFFFFF;
  if (first == last || error != std::errc() || end != last || id == 0 || id > kLargestWindowId) {
    return std::nullopt;
  }
  return id;
}

std::optional<unsigned long> HostWindowFromEnvironment() {
  const char* value = std::getenv("XSCREENSAVER_WINDOW");
  return value == nullptr ? std::nullopt : ParseWindowId(value);
}

std::optional<ScreenSize> HostWindowSize(unsigned long windowId) {
  // Qt does not read a foreign window's geometry: the X server is asked directly.
  const auto* x11 =
      qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr) {
    return std::nullopt;
  }
  xcb_connection_t* connection = x11->connection();
  xcb_generic_error_t* error = nullptr;
  xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(
      connection, xcb_get_geometry(connection, static_cast<xcb_drawable_t>(windowId)), &error);
  std::optional<ScreenSize> size;
  if (reply != nullptr && reply->width > 0 && reply->height > 0) {
    size = ScreenSize{reply->width, reply->height};
  }
  std::free(reply);
  std::free(error);
  return size;
}

ScreenSize HostWindowScreen::PrimaryScreenSize() const {
  return HostWindowSize(windowId_).value_or(ScreenSize{});
}

HostWindowWatch::HostWindowWatch(unsigned long windowId, std::function<void()> onGone)
    : windowId_(windowId), onGone_(std::move(onGone)) {
  const auto* x11 =
      qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr) {
    return;
  }
  xcb_connection_t* connection = x11->connection();
  const auto window = static_cast<xcb_window_t>(windowId);
  // Each client chooses its own events on a window: ours are added to those this
  // connection has already asked for there, and the host's stay as they are.
  xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, window), nullptr);
  bool exists = attributes != nullptr;
  if (exists) {
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_generic_error_t* error = xcb_request_check(
        connection,
        xcb_change_window_attributes_checked(connection, window, XCB_CW_EVENT_MASK, &mask));
    exists = error == nullptr;
    std::free(error);
  }
  std::free(attributes);
  if (!exists) {
    QMetaObject::invokeMethod(this, &HostWindowWatch::Gone, Qt::QueuedConnection);
    return;
  }
  qGuiApp->installNativeEventFilter(this);
  installed_ = true;
}

HostWindowWatch::~HostWindowWatch() {
  if (installed_ && qGuiApp != nullptr) {
    qGuiApp->removeNativeEventFilter(this);
  }
}

bool HostWindowWatch::nativeEventFilter(const QByteArray& eventType, void* message,
                                        qintptr* /*result*/) {
  if (eventType != "xcb_generic_event_t") {
    return false;
  }
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit only says that another client sent the event.
  if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY &&
      reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == windowId_) {
    // Called from the loop, not from inside Qt's own handling of the event.
    QMetaObject::invokeMethod(this, &HostWindowWatch::Gone, Qt::QueuedConnection);
  }
  return false;
}

void HostWindowWatch::Gone() {
  if (onGone_) {
    onGone_();
  }
}

}  // namespace orvalo
