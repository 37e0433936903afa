#pragma once

#include <QString>
#include <functional>

namespace orvalo {

// Hands `url` to the desktop's URL opener (the user's browser for a web address)
// without starting a shell. Returns whether the desktop accepted it; callers may
// ignore the result.
bool OpenUrl(const QString& url);

// Test hook: while set, OpenUrl calls it instead of the desktop and returns its
// result. Pass an empty function to restore the desktop.
void SetUrlOpenerForTesting(std::function<bool(const QString&)> opener);

}  // namespace orvalo
