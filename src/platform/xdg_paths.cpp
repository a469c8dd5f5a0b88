/*
 * Resolves the per-user XDG configuration and data directories, falling back under the home
 * directory, and places the identity file under the configuration directory.
 */
#include "platform/xdg_paths.h"

#include <pwd.h>
#include <unistd.h>

#include "platform/user_account.h"

namespace platform {
namespace {

std::filesystem::path Home() {
  std::string home = EnvironmentValue("HOME");
  if (home.empty()) {
    // An empty HOME falls back to the home directory in the password database.
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
      home = pw->pw_dir;
    }
  }
  // With neither source, /tmp is the last resort.
  return home.empty() ? std::filesystem::path("/tmp") : std::filesystem::path(home);
}

std::filesystem::path XdgDir(const char* variable, const char* fallback) {
  const std::filesystem::path value = EnvironmentValue(variable);
  // An unset variable gives an empty path, which is not absolute, so it falls back like a relative
  // one: XDG_CONFIG_HOME=cfg gives HOME/.config.
  return value.is_absolute() ? value : Home() / fallback;
}

}  // namespace

std::filesystem::path ConfigHome() { return XdgDir("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path DataHome() { return XdgDir("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path IdentityFile() {
  return ConfigHome() / "Tarnwick" / "Wirelay" / "identity.ini";
}

}  // namespace platform
