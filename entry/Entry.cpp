#include "entry/Entry.h"

#include "platform/app/Application.h"
#include "platform/app/SingleInstance.h"

namespace orvalo {

std::string UpperCaseAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

std::optional<Role> RoleFromArgument(const std::optional<std::string>& firstArgument) {
  if (!firstArgument) {
    return std::nullopt;
  }
  const std::string upper = UpperCaseAscii(*firstArgument);
  const std::string firstTwo = upper.substr(0, 2);
  if (upper == "/S") {
    return Role::Saver;
  }
  if (upper == "/C" || firstTwo == "/C") {
    return Role::Settings;
  }
  return std::nullopt;
}

int RunProgram(int argc, char** argv) {
  if (SaverWindowExists()) {
    return 0;
  }
  const std::optional<Role> role =
      RoleFromArgument(argc > 1 ? std::optional<std::string>(argv[1]) : std::nullopt);
  if (!role) {
    return 0;
  }
  // FIXME: the windows of both roles are created here once they exist.
  return 0;
}

}  // namespace orvalo
