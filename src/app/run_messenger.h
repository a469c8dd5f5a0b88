#pragma once

namespace app {

// The program's main sequence: settings, transport, data files, main window
// and services in their order, the event loop, then the orderly shutdown.
// Returns the process's exit code.
int RunMessenger(int argc, char** argv);

}  // namespace app
