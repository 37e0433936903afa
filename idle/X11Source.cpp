/*
 * Derives idled and resumed from an idle time that has to be asked for. Start connects, tries one
 * query and sets the timer; each expiry runs Check, which compares the idle time with the timeout,
 * sends what is due and sets the timer anew. Drain watches the socket for a lost connection.
 * Moments are kept in milliseconds since Start, so the beginning of an idle period is the time
 * elapsed minus the idle time, and is negative when the last input came before Start.
 */
#include "idle/X11Source.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvalo::idle {

namespace {

using std::chrono::milliseconds;

// Input less than this after the idle period's start is taken for the same
// period: the server's count and ours are read a few milliseconds apart.
constexpr milliseconds kSamePeriod{500};

// Asks only for an existing atom (the 1). XCB_ATOM_NONE therefore means that no client has ever
// used the name, or that the request failed.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, std::strlen(name), name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// Property `property` of `window`, as 32-bit items (atoms, windows).
std::vector<uint32_t> Items(xcb_connection_t* connection, uint32_t window, xcb_atom_t property,
                            xcb_atom_t type) {
  std::vector<uint32_t> items;
  // The length counts 32-bit units, so at most 64 items are read. A property that is not set comes
  // back with format 0 and gives an empty list.
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, type, 0, 64), nullptr);
  if (reply != nullptr && reply->format == 32) {
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    // The value's length is in bytes: 8 bytes make 2 items.
    items.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return items;
}

}  // namespace

X11Source::~X11Source() {
  if (watch_) {
    loop_.Remove(*watch_);
  }
  // xcb_connect returns an object even when it fails, so a failed Start also leaves something to
  // release here.
  if (connection_ != nullptr) {
    xcb_disconnect(connection_);
  }
}

bool X11Source::Start(milliseconds timeout, std::string& whyNot) {
  int screenNumber = 0;
  connection_ = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection_) != 0) {
    const char* name = std::getenv("DISPLAY");
    whyNot = name == nullptr || *name == 0 ? std::string("DISPLAY is not set")
                                           : std::string("cannot connect to the X display ") + name;
    return false;
  }
  // This reply belongs to the connection's cache and must not be freed, unlike the other replies
  // here.
  const xcb_query_extension_reply_t* extension =
      xcb_get_extension_data(connection_, &xcb_screensaver_id);
  if (extension == nullptr || extension->present == 0) {
    whyNot = "the X server has no MIT-SCREEN-SAVER extension";
    return false;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  // The number comes from the display's name: ":0.1" gives 1, so one step leads to the second
  // screen.
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
    xcb_screen_next(&screens);
  }
  root_ = screens.data->root;
  timeout_ = timeout;
  // A trial query, so that a server that does not answer is refused here and not at the first
  // Check.
  if (IdleTime().count() < 0) {
    whyNot = "the X server does not tell its idle time";
    return false;
  }
  started_ = EventLoop::Clock::now();
  EventLoop::Watch watch;
  watch.fd = xcb_get_file_descriptor(connection_);
  watch.ready = [this](short /*events*/) { Drain(); };
  watch_ = loop_.Add(std::move(watch));
  // The first look comes from the event loop, once the watcher listens.
  timer_.Start(milliseconds(0));
  return true;
}

milliseconds X11Source::Elapsed() const {
  return std::chrono::duration_cast<milliseconds>(EventLoop::Clock::now() - started_);
}

milliseconds X11Source::IdleTime() const {
  xcb_screensaver_query_info_reply_t* info = xcb_screensaver_query_info_reply(
      connection_, xcb_screensaver_query_info(connection_, root_), nullptr);
  if (info == nullptr) {
    return milliseconds(-1);
  }
  const milliseconds idle(info->ms_since_user_input);
  std::free(info);
  return idle;
}

// With a timeout of 300000 ms and 20000 ms already idle at Start, the first look sets the timer to
// 280000. There the idle time is 300000: idled is sent and idleStart_ becomes -20000. If input
// comes at 400000, the look at 580000 finds 180000 idle; 400000 is past -19500, so resumed is sent
// and the timer set to the remaining 120000.
void X11Source::Check() {
  const milliseconds idle = IdleTime();
  if (idle.count() < 0) {
    // The timer is not set again, so the looks end here.
    lost.Emit("the X server does not answer");
    return;
  }
  const milliseconds now = Elapsed();
  if (idled_ && now - idle > idleStart_ + kSamePeriod) {
    idled_ = false;
    resumed.Emit();
  }
  // Not an else of the test above: after a late look, one call can both end the old period and
  // announce a new one that has already reached the timeout.
  if (idled_) {
    // Still the period already announced: look again a timeout later for the
    // input that ends it.
    timer_.Start(timeout_);
  } else if (idle >= timeout_) {
    idled_ = true;
    // Kept so that later looks can tell this period from one begun by newer input.
    idleStart_ = now - idle;
    timer_.Start(timeout_);
    idled.Emit();
  } else {
    timer_.Start(timeout_ - idle);
  }
}

void X11Source::Drain() {
  // Nothing is selected, so what comes is an error or the server going away.
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    std::free(event);
  }
  // A null event means either that nothing is waiting or that the connection is broken; only this
  // check tells them apart.
  if (xcb_connection_has_error(connection_) != 0) {
    if (watch_) {
      loop_.Remove(*watch_);
      watch_.reset();
    }
    // A pending Check would query the dead connection and send lost a second time.
    timer_.Stop();
    lost.Emit("the X server has closed the connection");
  }
}

// Follows the root window's active window to that window's states. A missing atom, property or
// reply at any step ends in an empty text, which means no full-screen window was found.
std::string X11Source::FullScreenWindow() const {
  const xcb_atom_t active = Atom(connection_, "_NET_ACTIVE_WINDOW");
  const xcb_atom_t state = Atom(connection_, "_NET_WM_STATE");
  const xcb_atom_t fullScreen = Atom(connection_, "_NET_WM_STATE_FULLSCREEN");
  if (active == XCB_ATOM_NONE || state == XCB_ATOM_NONE || fullScreen == XCB_ATOM_NONE) {
    return {};
  }
  const std::vector<uint32_t> windows = Items(connection_, root_, active, XCB_ATOM_WINDOW);
  if (windows.empty() || windows.front() == XCB_WINDOW_NONE) {
    return {};
  }
  const uint32_t window = windows.front();
  const std::vector<uint32_t> states = Items(connection_, window, state, XCB_ATOM_ATOM);
  if (std::find(states.begin(), states.end(), fullScreen) == states.end()) {
    return {};
  }
  // Fits the longest number: "0x", eight digits and the closing null take 11 bytes. It stands in
  // for the title when the window has no usable name.
  char hex[16];
  (void)std::snprintf(hex, sizeof hex, "0x%x", window);
  std::string title = hex;
  xcb_get_property_reply_t* name = xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
      nullptr);
  if (name != nullptr && name->format == 8 && xcb_get_property_value_length(name) > 0) {
    // The bytes carry no closing null, so the length is passed along. The request for 64 units
    // cuts a title at 256 bytes.
    title.assign(static_cast<const char*>(xcb_get_property_value(name)),
                 static_cast<std::size_t>(xcb_get_property_value_length(name)));
  }
  std::free(name);
  return "the full-screen window \"" + title + "\"";
}

}  // namespace orvalo::idle
