#pragma once

namespace orvalo {

// Holds the X server's own screen saver off for this client while the object
// lives: the MIT-SCREEN-SAVER extension's suspend request, taken back when the
// object goes. A server saver that is already on when it starts is ended. The
// server also takes the request back by itself when the connection closes, so a
// program that dies leaves nothing suspended. Power management (DPMS) is not
// touched. Off X11, or where the server lacks the extension, it does nothing.
class ServerSaverSuspension {
 public:
  ServerSaverSuspension();
  ~ServerSaverSuspension();
  ServerSaverSuspension(const ServerSaverSuspension&) = delete;
  ServerSaverSuspension& operator=(const ServerSaverSuspension&) = delete;

  // True when the server has been asked to hold its screen saver off.
  bool Held() const { return connection_ != nullptr; }

 private:
  void* connection_ = nullptr;
};

}  // namespace orvalo
