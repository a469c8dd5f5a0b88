#pragma once

#include <string>

namespace platform {

// The full name of the user running the program, from the password database
// (the first comma-separated field of its comment); blank when it has none.
std::string UserFullName();

// The value of an environment variable, blank when unset.
std::string EnvironmentValue(const char* name);

}  // namespace platform
