/*
 * Decides where the control socket of a data folder lives, and vets the folders that hold sockets.
 * ControlSocketPath prefers the data folder and otherwise names a file in the fallback folder
 * after a hash of the data folder's path, so the running copy and its clients reach the same name.
 */
#include "control/socket_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/user_account.h"

namespace control {
namespace {

constexpr const char* kSocketName = "control.sock";

// FNV-1a: stable across builds and machines, unlike std::hash, so a client
// of another build finds the socket of the running one.
std::string HashName(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  // Sixteen hex digits of the 64-bit hash plus the terminating null.
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace

std::filesystem::path FallbackSocketFolder() {
  const std::filesystem::path runtime = platform::EnvironmentValue("XDG_RUNTIME_DIR");
  // A relative or empty value is not used.
  if (runtime.is_absolute()) return runtime / "bureau-telegraph";
  return std::filesystem::path("/tmp") / ("bureau-telegraph-" + std::to_string(::getuid()));
}

std::filesystem::path ControlSocketPath(const std::filesystem::path& data_folder,
                                        const std::filesystem::path& fallback_folder) {
  std::filesystem::path in_folder = data_folder / kSocketName;
  // A data folder path of 94 characters gives 94 + 13 = 107, which still fits.
  if (in_folder.native().size() <= kMaxSocketPath) return in_folder;
  // The hashed name is always 16 digits plus ".sock", 21 characters, however deep the data folder
  // is.
  std::filesystem::path fallback = fallback_folder / (HashName(data_folder.native()) + ".sock");
  if (fallback.native().size() <= kMaxSocketPath) return fallback;
  return {};
}

bool InFallbackFolder(const std::filesystem::path& socket_path,
                      const std::filesystem::path& fallback_folder) {
  return socket_path.parent_path() == fallback_folder;
}

std::string CheckPrivateFolder(const std::filesystem::path& folder, uid_t uid) {
  struct stat info {};
  // lstat does not follow a symbolic link, so a link fails the folder test below.
  if (::lstat(folder.c_str(), &info) != 0) {
    return "Cannot look at " + folder.native() + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) return folder.native() + " is not a folder.";
  if (info.st_uid != uid) return folder.native() + " belongs to another user.";
  if ((info.st_mode & 077) != 0) return folder.native() + " is open to other users.";
  return {};
}

std::string MakePrivateFolder(const std::filesystem::path& folder, uid_t uid) {
  // An existing folder is not an error, but it must still pass the check.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return "Cannot make " + folder.native() + ": " + std::strerror(errno);
  }
  return CheckPrivateFolder(folder, uid);
}

}  // namespace control
