#pragma once

#include <QObject>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace orvalo {

// Shows the general error box for an error that ended a handler: the application's
// title and the error's text, as the application object's own guard shows it.
void ShowHandlerError(const std::exception& error);
// The same for an error that is not a std::exception and so carries no text.
void ShowUnknownHandlerError();

// Runs `handler`. An error it raises ends it there and is shown in the general
// error box; nothing escapes, so no error ever unwinds through the toolkit's own
// frames (a signal emission, an event handler) that called it.
template <class Handler>
void RunGuarded(Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
  } catch (const std::exception& error) {
    ShowHandlerError(error);
  } catch (...) {
    ShowUnknownHandlerError();
  }
}

// `method` of `receiver` (or any callable), wrapped so that each call runs guarded.
// For handlers that are called back as plain functions (OnScroll, OnNotify).
template <class Receiver, class Method>
std::function<void()> Guarded(Receiver* receiver, Method method) {
  return [receiver, method] { RunGuarded([&] { std::invoke(method, receiver); }); };
}

// Connects `signal` of `sender` to `method` of `receiver` (a member function taking
// no arguments, or a callable) so that the handler always runs guarded. Every
// window connects its handlers through this; the application object's notify()
// stays as the last resort for errors raised elsewhere.
template <class Sender, class Signal, class Receiver, class Method>
QMetaObject::Connection ConnectHandler(Sender* sender, Signal signal, Receiver* receiver,
                                       Method method) {
  return QObject::connect(sender, signal, receiver, [receiver, method] {
    RunGuarded([&] {
      if constexpr (std::is_member_function_pointer_v<Method>) {
        std::invoke(method, receiver);
      } else {
        method();
      }
    });
  });
}

}  // namespace orvalo
