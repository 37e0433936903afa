#include "platform/app/ServerSaver.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>

namespace orvalo {

namespace {

xcb_connection_t* X11Connection() {
  const auto* x11 =
      qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 == nullptr ? nullptr : x11->connection();
}

bool HasScreenSaverExtension(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* extension =
      xcb_get_extension_data(connection, &xcb_screensaver_id);
  return extension != nullptr && extension->present != 0;
}

// Sends the suspend request and waits for the server's answer, so that the state
// holds once the call returns.
bool SendSuspend(xcb_connection_t* connection, bool suspend) {
  xcb_generic_error_t* error =
      xcb_request_check(connection, xcb_screensaver_suspend_checked(connection, suspend ? 1 : 0));
  const bool done = error == nullptr;
  std::free(error);
  return done;
}

}  // namespace

ServerSaverSuspension::ServerSaverSuspension() {
  xcb_connection_t* connection = X11Connection();
  if (connection != nullptr && HasScreenSaverExtension(connection) &&
      SendSuspend(connection, true)) {
    connection_ = connection;
    // A show started by an idle tool can come up just as the server's own saver
    // has come on (their timeouts are often the same): that one is ended too, or
    // it would stay over the show.
    xcb_force_screen_saver(connection, XCB_SCREEN_SAVER_RESET);
    xcb_flush(connection);
  }
}

ServerSaverSuspension::~ServerSaverSuspension() {
  // The connection is the application's; it is still open while the application lives.
  if (connection_ != nullptr && X11Connection() == connection_) {
    SendSuspend(static_cast<xcb_connection_t*>(connection_), false);
  }
}

}  // namespace orvalo
