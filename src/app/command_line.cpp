/*
 * Decides, before anything starts, whether the command line asks for help, the version, a start,
 * or is a mistake. A first pass lets "--help" or "--version" win wherever they stand. A second
 * pass judges only the "--" options before a lone "--": "--workdir" takes its folder, and any
 * other name must begin with a known switch.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cctype>

#include "control/client.h"
#include "messenger/program_constants.h"

namespace app {
namespace {

constexpr std::string_view kProgram = "bureau-telegraph";

// Each byte goes to std::tolower as unsigned char, because that function is undefined for negative
// values other than EOF.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string HelpText() {
  return std::string("Usage: ") + std::string(kProgram) + " [OPTION]...\n" +
         "  or:  " + std::string(kProgram) + " COMMAND [ARGUMENT]... [--workdir DIR]\n" +
         R"(Starts the office messenger in the notification area, or asks the copy that
runs on the data folder to carry out COMMAND.

Options:
      --workdir DIR   the data folder: settings, messages, contacts and the
                        To list (default $XDG_DATA_HOME/bureau-telegraph)
      --dev, /dev     a development copy on UDP 3230 and TCP 3240, which never
                        meets the everyday copies on 2230 and 2240
      --help          display this help and exit
      --version       output version information and exit

Logging to standard error, for troubleshooting:
      /netdlllog          the transport's events
      /netdlllogall       the transport's events and every packet's details
      /netdlllogerrors    the transport's errors only
      /netall             /netdlllogall, and the service objects' events
      /neterrors          /netdlllogerrors, and the service objects' errors
      /wirelaylog         the service objects' events
      /wirelaylogerrors   the service objects' errors only
  Each may also be written with two dashes, e.g. --netdlllog.

)" + control::CommandsHelp() +
         R"(
Exit status: 0 when done; 1 when the program could not start, another copy
already runs, or a command was refused or reached no running copy; 2 for a
command line that makes no sense.

Full documentation: man bureau-telegraph
)";
}

std::string VersionText() {
  return std::string(kProgram) + " (Tarnwick Bureau Telegraph) " +
         std::string(messenger::kVersionText) + "\n";
}

// This is a prefix match: "netdlllogall" already passes on "netdlllog", and so does any longer
// name that begins with a known switch.
bool KnownSwitch(std::string_view name, const std::vector<std::string_view>& switches) {
  return std::ranges::any_of(switches,
                             [&](std::string_view known) { return name.starts_with(known); });
}

}  // namespace

CommandLineCheck CheckCommandLine(const std::vector<std::string>& arguments,
                                  const std::vector<std::string_view>& switches) {
  using Outcome = CommandLineCheck::Outcome;
  // This pass does not stop at "--", so "--help" placed after it still wins, even over a bad
  // option.
  for (const std::string& argument : arguments) {
    if (argument == "--help") return {Outcome::Help, HelpText()};
    if (argument == "--version") return {Outcome::Version, VersionText()};
  }
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--") break;
    if (!argument.starts_with("--")) continue;
    // The name runs from after the dashes to the first "=", or to the end when there is none.
    // "--WorkDir=/tmp" has "=" at 9 and gives "workdir"; for "--netdlllog", npos minus 2 takes the
    // rest.
    const std::string name = Lower(argument.substr(2, argument.find('=') - 2));
    if (name == "workdir") {
      if (argument.find('=') == std::string_view::npos) {
        // Without "=", the folder is the next argument, so a trailing "--workdir" is a mistake.
        // The folder is skipped so that one starting with "--" is not judged as an option.
        if (i + 1 == arguments.size()) {
          return {Outcome::Mistake, std::string(kProgram) +
                                        ": option '--workdir' requires an argument\n"
                                        "Try 'bureau-telegraph --help' for more information.\n"};
        }
        ++i;  // the folder
      }
      continue;
    }
    if (!KnownSwitch(name, switches)) {
      return {Outcome::Mistake, std::string(kProgram) + ": unrecognized option '" +
                                    std::string(argument) +
                                    "'\nTry 'bureau-telegraph --help' for more information.\n"};
    }
  }
  // Nothing stood against a start: Outcome::Start with empty text.
  return {};
}

}  // namespace app
