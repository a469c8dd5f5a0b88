#include "transport/command_line_switches.h"

#include <gtest/gtest.h>

#include "transport/log.h"

namespace wirelay {
namespace {

// The flags of a program made of the transport and a switch of its own.
std::vector<std::string_view> Flags() {
  std::vector<std::string_view> flags = kTransportSwitches;
  flags.push_back("dev");
  return flags;
}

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
      {{"/dev,/netdlllog"}, "netdlllog", true},   // comma separates
      {{"/dev/netdlllog"}, "netdlllog", true},    // a slash starts a new token
      {{"/dev /netall"}, "netall", true},         // so does a blank
      {{"netdlllog"}, "netdlllog", false},        // not a switch token
      {{"--workdir", "/dev/shm"}, "dev", false},  // an option's value is not scanned
      {{"--workdir=/dev/shm"}, "dev", false},
      {{"--workdir", "/tmp", "/dev"}, "dev", true},
      {{"--netdlllog", "/dev"}, "dev", true},  // a flag takes no value
      {{"--dev", "/netall"}, "netall", true},
      {{"--wirelaylog", "/dev"}, "dev", false},  // not among the flags: it takes a value
      {{}, "dev", false},
  };
  for (const Case& c : cases) {
    const CommandLineSwitches switches(c.arguments, Flags());
    std::string shown;
    for (const auto& a : c.arguments) shown += a + " ";
    EXPECT_EQ(switches.Present(c.name), c.present) << shown << "? " << c.name;
  }
}

TEST(CommandLineSwitches, AppendedSwitchesCountAsPresent) {
  CommandLineSwitches switches({"/netall"}, Flags());
  EXPECT_FALSE(switches.Present("netdebugtrace"));
  switches.Append("/netdebugtrace /netdlllogall");
  EXPECT_TRUE(switches.Present("netdebugtrace"));
  EXPECT_TRUE(switches.Present("netdlllog"));
}

}  // namespace
}  // namespace wirelay
