// Bureau Telegraph: starts the messenger, or, when the first argument is a
// control command, asks the copy that runs on the data folder to do it.
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run_messenger.h"
#include "control/client.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!arguments.empty() && control::IsControlCommand(arguments[0])) {
    return control::RunControlCommand(arguments);
  }
  const app::CommandLineCheck check = app::CheckCommandLine(arguments, app::ProgramSwitches());
  switch (check.outcome) {
    case app::CommandLineCheck::Outcome::Help:
    case app::CommandLineCheck::Outcome::Version:
      std::fputs(check.text.c_str(), stdout);
      return 0;
    case app::CommandLineCheck::Outcome::Mistake:
      std::fputs(check.text.c_str(), stderr);
      return 2;
    case app::CommandLineCheck::Outcome::Start:
      break;
  }
  return app::RunMessenger(argc, argv);
}
