#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "messenger/main_window_logic.h"
#include "messenger/settings.h"

namespace messenger {

// The program's ports: the everyday ones, or those of a development copy
// ("/dev"), which never meets the copies in everyday use.
struct ProgramPorts {
  std::uint16_t datagram = 2230;
  std::uint16_t stream = 2240;
};
ProgramPorts PortsFor(bool development);

// True when "/dev" (also written "--dev") is among the arguments.
bool HasDevelopmentSwitch(const std::vector<std::string>& arguments);

// Writes the version and build, and reads what the program keeps for the run:
// the display name, the restore tip and administrator switches.
void BeginRun(Settings& settings, ProgramState& program);

// Whether the window starts hidden in the notification area: only when it
// was shown on an earlier start and no unread message waits. The first start
// is remembered.
bool StartHidden(Settings& settings, std::int64_t unread);

}  // namespace messenger
