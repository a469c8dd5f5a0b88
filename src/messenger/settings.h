#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_key_value_store.h"

namespace messenger {

// The program's settings file. A missing file, key or a value that is no
// valid one reads as the default; every write replaces the file atomically.
class Settings {
 public:
  static constexpr std::string_view kSection = "Tarnwick Bureau Telegraph";
  static constexpr std::string_view kUpdateSection = "Update";

  explicit Settings(std::filesystem::path file);

  [[nodiscard]] const std::filesystem::path& file() const { return file_; }

  [[nodiscard]] std::int64_t ReadInteger(std::string_view key, std::int64_t fallback) const;
  // 0 or 1; anything else is the default.
  [[nodiscard]] bool ReadFlag(std::string_view key, bool fallback) const;
  [[nodiscard]] std::string ReadText(std::string_view key, std::string_view fallback = {}) const;
  // The addresses of "ExtraHosts", separated by commas or blanks.
  [[nodiscard]] std::vector<std::string> ReadExtraHosts() const;

  // 0, or the errno of a failed write.
  int WriteInteger(std::string_view key, std::int64_t value);
  int WriteText(std::string_view key, std::string_view value);
  int WriteUpdateInteger(std::string_view key, std::int64_t value);

  // Reads "NextMessageID" (1 when unset) and writes it back plus one.
  std::int32_t TakeNextMessageId();

 private:
  std::filesystem::path file_;
  mutable platform::IniKeyValueStore main_;
  platform::IniKeyValueStore update_;
};

}  // namespace messenger
