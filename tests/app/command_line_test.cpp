/*
 * Checks app::CheckCommandLine, which turns an argument list into one of four outcomes (start,
 * help, version or mistake) along with the text to print. One parameterized test runs each Case
 * through the same check. It compares the outcome and looks for a fragment of the returned text. A
 * second test scans the help text for each control command and option, and for a final newline.
 * Every call passes kSwitches, so the switches the other layers read count as valid arguments.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using Outcome = app::CommandLineCheck::Outcome;

// Switch names passed to each check; the cases show them accepted after '/' or '--', in other
// letter case, and with suffixes, as in '--netdlllogall'.
const std::vector<std::string_view> kSwitches = {"netdlllog", "netall", "wirelaylog", "dev"};

struct Case {
  std::vector<std::string> arguments;
  Outcome outcome;
  // A fragment the returned text must contain; an empty one matches any text, because find of an
  // empty string returns 0.
  std::string_view text_holds;
};

class CommandLineTest : public testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, SaysWhatTheArgumentsAskFor) {
  const Case& c = GetParam();
  const app::CommandLineCheck check = app::CheckCommandLine(c.arguments, kSwitches);
  EXPECT_EQ(check.outcome, c.outcome);
  EXPECT_NE(check.text.find(c.text_holds), std::string::npos) << check.text;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    testing::Values(
        Case{{}, Outcome::Start, ""},
        Case{{"/netdlllog", "--workdir", "/tmp/x", "-platform", "offscreen"}, Outcome::Start, ""},
        // Switch families and case, as the layers read them.
        Case{{"--netdlllogall", "--WirelayLogErrors", "--dev"}, Outcome::Start, ""},
        Case{{"--workdir=/srv/data"}, Outcome::Start, ""},
        // A folder named like an option is the folder, not an option.
        Case{{"--workdir", "--help-me"}, Outcome::Start, ""},
        Case{{"--", "--anything"}, Outcome::Start, ""},
        Case{{"--help"}, Outcome::Help, "Usage: bureau-telegraph [OPTION]..."},
        Case{{"/dev", "--help"}, Outcome::Help, "remote-shutdown [--to NETNAME]..."},
        Case{{"--version"}, Outcome::Version, "bureau-telegraph (Tarnwick Bureau Telegraph) 1.4b"},
        Case{{"--hlep"}, Outcome::Mistake, "unrecognized option '--hlep'"},
        Case{{"--workdir"}, Outcome::Mistake, "option '--workdir' requires an argument"},
        Case{{"--verbose=yes"}, Outcome::Mistake, "Try 'bureau-telegraph --help'"}));

// The list mixes control commands, the --workdir and --version options and a slash switch, so the
// help must cover both the control client and the copy's own start-up options.
TEST(CommandLineHelp, NamesEveryControlCommandAndEndsWithANewline) {
  const std::string help = app::CheckCommandLine({"--help"}, kSwitches).text;
  for (const char* command :
       {"send --to NAME TEXT", "people", "unread", "quit", "identity", "remote-list", "remote-warn",
        "remote-shutdown", "--workdir DIR", "--version", "/wirelaylog"}) {
    EXPECT_NE(help.find(command), std::string::npos) << command;
  }
  EXPECT_EQ(help.back(), '\n');
}

}  // namespace
