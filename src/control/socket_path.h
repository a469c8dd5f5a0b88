#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace control {

// The longest path a Unix-domain socket address holds.
inline constexpr std::size_t kMaxSocketPath = 107;

// Where sockets go whose data folder is too deep for one:
// $XDG_RUNTIME_DIR/bureau-telegraph, or /tmp/bureau-telegraph-<uid> without it.
std::filesystem::path FallbackSocketFolder();

// The running copy's socket for `data_folder` (as ResolveDataFolder gives
// it): control.sock in the folder when that fits, else a file in
// `fallback_folder` named after a hash of the data folder. Blank when
// neither fits.
std::filesystem::path ControlSocketPath(const std::filesystem::path& data_folder,
                                        const std::filesystem::path& fallback_folder);

// Whether the socket lives in the fallback folder rather than the data folder.
bool InFallbackFolder(const std::filesystem::path& socket_path,
                      const std::filesystem::path& fallback_folder);

// A folder that holds sockets must be ours alone, or another user could put
// a socket of theirs where we look for ours. Checks that `folder` is a real
// folder (no symbolic link), owned by `uid`, with no group or other access.
// Returns an error text, blank when it is fine.
std::string CheckPrivateFolder(const std::filesystem::path& folder, uid_t uid);

// Creates `folder` with mode 0700 when missing, then checks it as above.
std::string MakePrivateFolder(const std::filesystem::path& folder, uid_t uid);

}  // namespace control
