#pragma once

#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace control {

// Whether the program's first argument asks a running copy to do something
// instead of starting one.
bool IsControlCommand(std::string_view first_argument);

// The commands and what each does, for the program's --help.
std::string CommandsHelp();

struct ClientOptions {
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
  // Where sockets of deep data folders live (FallbackSocketFolder()).
  std::filesystem::path fallback_folder;
  // How long the running copy has to answer.
  std::chrono::milliseconds timeout{10000};
};

// Runs one control command: `arguments` are the program's arguments from the
// command word on. Talks to the running copy only, prints what it answered,
// and returns the exit code: 0 done, 1 refused or no copy running, 2 a
// command line that makes no sense.
int RunControlCommand(const std::vector<std::string>& arguments);
int RunControlCommand(const std::vector<std::string>& arguments, const ClientOptions& options);

}  // namespace control
