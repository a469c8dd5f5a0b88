#include <gtest/gtest.h>

#include "transport/command_line_switches.h"

namespace wirelay {
namespace {

struct Case {
  std::vector<std::string> arguments;
  const char* name;
  bool present;
};

TEST(CommandLineSwitches, MatchesSwitchTokensByPrefixInAnyCase) {
  const Case cases[] = {
      {{"/netdlllog"}, "netdlllog", true},
      {{"/netdlllogall"}, "netdlllog", true},  // prefix rule
      {{"/NETALL"}, "netall", true},
      {{"--netdlllogerrors"}, "netdlllogerrors", true},
      {{"/netdlllog"}, "netdlllogall", false},
      {{"/dev,/netdlllog"}, "netdlllog", true},  // comma separates
      {{"/dev/netdlllog"}, "netdlllog", true},   // a slash starts a new token
      {{"/dev /netall"}, "netall", true},        // so does a blank
      {{"netdlllog"}, "netdlllog", false},       // not a switch token
      {{"--workdir", "/dev/shm"}, "dev", false},  // an option's value is not scanned
      {{"--workdir=/dev/shm"}, "dev", false},
      {{"--workdir", "/tmp", "/dev"}, "dev", true},
      {{"--netdlllog", "/dev"}, "dev", true},  // a known switch takes no value
      {{}, "dev", false},
  };
  for (const Case& c : cases) {
    const CommandLineSwitches switches(c.arguments);
    std::string shown;
    for (const auto& a : c.arguments) shown += a + " ";
    EXPECT_EQ(switches.Present(c.name), c.present) << shown << "? " << c.name;
  }
}

TEST(CommandLineSwitches, AppendedSwitchesCountAsPresent) {
  CommandLineSwitches switches({"/netall"});
  EXPECT_FALSE(switches.Present("wirelaylog"));
  switches.Append("/netdebugtrace /netdlllogall /wirelaylog");
  EXPECT_TRUE(switches.Present("wirelaylog"));
  EXPECT_TRUE(switches.Present("netdlllog"));
}

}  // namespace
}  // namespace wirelay
