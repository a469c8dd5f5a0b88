#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A small persistent per-user store of named values, grouped under one key.
// The transport keeps the node identity in it.
class KeyValueStore {
 public:
  enum class ReadStatus {
    Found,
    ValueMissing,  // the key exists, the value does not (or has another kind)
    KeyMissing,    // nothing has been stored yet
    Failed,        // the store could not be read
  };

  struct StringRead {
    ReadStatus status = ReadStatus::KeyMissing;
    std::string value;
    int error = 0;  // errno when status is Failed
  };
  struct BinaryRead {
    ReadStatus status = ReadStatus::KeyMissing;
    std::vector<std::uint8_t> value;
    int error = 0;
  };

  virtual ~KeyValueStore() = default;

  // Where the values live, for log lines.
  [[nodiscard]] virtual std::string Location() const = 0;

  virtual StringRead ReadString(std::string_view name) = 0;
  virtual BinaryRead ReadBinary(std::string_view name) = 0;

  // Both return 0 on success or an errno value; the key is created as needed.
  virtual int WriteString(std::string_view name, std::string_view value) = 0;
  virtual int WriteBinary(std::string_view name, const std::vector<std::uint8_t>& value) = 0;
};

}  // namespace platform
