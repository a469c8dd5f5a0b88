// Bureau Telegraph: starts the messenger, or, when the first argument is a
// control command, asks the copy that runs on the data folder to do it.
#include <string>
#include <vector>

#include "app/run_messenger.h"
#include "control/client.h"

int main(int argc, char** argv) {
  if (argc > 1 && control::IsControlCommand(argv[1])) {
    return control::RunControlCommand(std::vector<std::string>(argv + 1, argv + argc));
  }
  return app::RunMessenger(argc, argv);
}
