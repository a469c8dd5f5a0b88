/*
 * Turns an optional --workdir value, or the data home default, into one absolute, normalised
 * folder path.
 */
#include "control/data_folder.h"

#include <system_error>

#include "platform/xdg_paths.h"

namespace control {

std::filesystem::path ResolveDataFolder(const std::optional<std::string>& workdir) {
  std::filesystem::path folder = workdir && !workdir->empty()
                                     ? std::filesystem::path(*workdir)
                                     : platform::DataHome() / "bureau-telegraph";
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  // Each failing step falls back to the best path so far, tidied lexically, so a path is always
  // returned.
  if (error) return folder.lexically_normal();
  std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
  if (error) return absolute.lexically_normal();
  // weakly_canonical keeps a trailing separator; "dir/" and "dir" are one folder.
  if (!canonical.has_filename() && canonical.has_parent_path() &&
      canonical != canonical.root_path()) {
    canonical = canonical.parent_path();
  }
  return canonical;
}

}  // namespace control
