#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

// What the program's command line asks for before anything starts.
struct CommandLineCheck {
  enum class Outcome { Start, Help, Version, Mistake };
  Outcome outcome = Outcome::Start;
  // The help or version text for standard output, or the mistake's lines for
  // standard error.
  std::string text;
};

// `arguments` exclude the program's path; `switches` are the log and other
// flags the layers read (without "/" or "--"). "--help" and "--version" win
// wherever they stand. A "--" option that is neither a switch nor
// "--workdir" is a mistake, so a mistyped switch does not start a copy that
// silently ignores it. Qt's own options are written with one dash and pass.
CommandLineCheck CheckCommandLine(const std::vector<std::string>& arguments,
                                  const std::vector<std::string_view>& switches);

}  // namespace app
