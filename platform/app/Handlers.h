#pragma once

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

#include "platform/app/ErrorBox.h"

namespace orvalo {

// Shows the error that ended a handler, titled with the application's title:
// through `present` (a window's presenter, given the title and the box's
// finished text) or, when `present` is empty, in the general error box.
// `errorText` is the error's own text.
void PresentHandlerError(const ErrorBoxPresenter& present, const QString& errorText);

// Where the errors of `window`'s handlers go: the presenter its services hold
// (HandlerErrors()), or the general error box for a window without one.
template <class Window>
const ErrorBoxPresenter& HandlerErrorsOf(const Window* window) {
  static const ErrorBoxPresenter generalBox;
  if constexpr (requires { window->HandlerErrors(); }) {
    if (window != nullptr) {
      return window->HandlerErrors();
    }
  }
  return generalBox;
}

// The one guard of every handler. Runs `handler`; an error it raises ends it
// there and is shown once, where `window`'s handler errors go. Nothing escapes,
// so no error ever unwinds through the toolkit's own frames (a signal emission,
// an event handler) that called it.
template <class Window, class Handler>
void RunGuarded(const Window* window, Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
  } catch (const std::exception& error) {
    PresentHandlerError(HandlerErrorsOf(window), QString::fromUtf8(error.what()));
  } catch (...) {
    PresentHandlerError(HandlerErrorsOf(window), QStringLiteral("Unknown error"));
  }
}

// `method` of `receiver` (a member function taking no arguments, or a callable
// taking the receiver or nothing), wrapped so that each call runs guarded for
// `receiver`. For handlers that are called back as plain functions (OnScroll,
// OnNotify).
template <class Receiver, class Method>
std::function<void()> Guarded(Receiver* receiver, Method method) {
  return [receiver, method] {
    RunGuarded(receiver, [&] {
      if constexpr (std::is_invocable_v<const Method&, Receiver*>) {
        std::invoke(method, receiver);
      } else {
        method();
      }
    });
  };
}

// Connects `signal` of `sender` to `method` of `receiver`, as Guarded() wraps it.
// Every window connects its handlers through this; the application object's
// notify() stays as the last resort for errors raised outside any handler.
template <class Sender, class Signal, class Receiver, class Method>
QMetaObject::Connection ConnectHandler(Sender* sender, Signal signal, Receiver* receiver,
                                       Method method) {
  return QObject::connect(sender, signal, receiver, Guarded(receiver, method));
}

}  // namespace orvalo
