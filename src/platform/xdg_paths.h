#pragma once

#include <filesystem>

namespace platform {

// $XDG_CONFIG_HOME, or ~/.config when unset or not absolute.
std::filesystem::path ConfigHome();
// $XDG_DATA_HOME, or ~/.local/share when unset or not absolute.
std::filesystem::path DataHome();

// The per-user file that keeps the node identity.
std::filesystem::path IdentityFile();

}  // namespace platform
