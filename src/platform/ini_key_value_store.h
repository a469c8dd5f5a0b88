#pragma once

#include <filesystem>

#include "platform/key_value_store.h"

namespace platform {

// KeyValueStore kept in one section of an INI file. Strings are stored as
// they are, binary values as hexadecimal text with a "hex:" prefix so the
// two kinds stay distinguishable. Every write replaces the file atomically.
class IniKeyValueStore final : public KeyValueStore {
 public:
  IniKeyValueStore(std::filesystem::path file, std::string section);

  [[nodiscard]] std::string Location() const override;
  StringRead ReadString(std::string_view name) override;
  BinaryRead ReadBinary(std::string_view name) override;
  int WriteString(std::string_view name, std::string_view value) override;
  int WriteBinary(std::string_view name, const std::vector<std::uint8_t>& value) override;

 private:
  struct RawRead {
    ReadStatus status;
    std::string text;
    int error;
  };
  RawRead ReadRaw(std::string_view name) const;
  int WriteRaw(std::string_view name, const std::string& text);

  std::filesystem::path file_;
  std::string section_;
};

}  // namespace platform
