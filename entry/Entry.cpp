#include "entry/Entry.h"

#include "platform/app/Application.h"
#include "platform/app/SingleInstance.h"
#include "usave1/TForm1.h"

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
  // Qt sees only the program's name: the role's argument is ours, not a Qt option.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  TApplication application(qtArgc, qtArgv);
  application.SetTitle(QStringLiteral("Orvalo Screensaver"));
  if (*role == Role::Saver) {
    application.CreateForm(Form1);
    application.ShowMainForm = false;
    application.Run();
    return 0;
  }
  // FIXME: the settings run's windows are created here once they exist.
  return 0;
}

}  // namespace orvalo
