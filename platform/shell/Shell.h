#pragma once

#include <QString>

namespace orvalo {

// Hands `url` to the desktop's URL opener (the user's browser for a web address)
// without starting a shell. Returns whether the desktop accepted it; callers may
// ignore the result.
bool OpenUrl(const QString& url);

}  // namespace orvalo
