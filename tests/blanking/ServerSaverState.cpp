// Prints the X server's screen-saver state as the MIT-SCREEN-SAVER extension
// reports it for the first screen of $DISPLAY: "off", "on", "cycle" or
// "disabled". Exits with status 1 when there is no server or no extension.
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

int main() {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection) != 0) {
    std::fputs("no X server\n", stderr);
    return 1;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
    xcb_screen_next(&screens);
  }
  xcb_screensaver_query_info_reply_t* info = xcb_screensaver_query_info_reply(
      connection, xcb_screensaver_query_info(connection, screens.data->root), nullptr);
  if (info == nullptr) {
    std::fputs("no MIT-SCREEN-SAVER extension\n", stderr);
    xcb_disconnect(connection);
    return 1;
  }
  const char* names[] = {"off", "on", "cycle", "disabled"};
  std::puts(info->state < 4 ? names[info->state] : "unknown");
  std::free(info);
  xcb_disconnect(connection);
  return 0;
}
