#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace control {

// The program's data folder as an absolute path without "." , ".." or
// symbolic links, so the program and its control command line name the
// same folder, and so find the same socket, however it was written.
// `workdir` is the value of --workdir; the default is
// $XDG_DATA_HOME/bureau-telegraph. The folder need not exist.
std::filesystem::path ResolveDataFolder(const std::optional<std::string>& workdir);

}  // namespace control
