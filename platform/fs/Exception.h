#pragma once

#include <stdexcept>
#include <string>

namespace orvalo {

// The error that handlers raise and the application's general error box shows.
// Its text is the message as the user reads it, before the box appends its full stop.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace orvalo
