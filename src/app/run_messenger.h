#pragma once

#include <string_view>
#include <vector>

namespace app {

// Every switch the program's layers read from its command line, without "/".
std::vector<std::string_view> ProgramSwitches();

// The program's main sequence: settings, transport, data files, main window
// and services in their order, the event loop, then the orderly shutdown.
// Returns the process's exit code.
int RunMessenger(int argc, char** argv);

}  // namespace app
