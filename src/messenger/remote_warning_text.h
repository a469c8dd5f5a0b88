#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/ini_key_value_store.h"

namespace messenger {

// The warning the Remote Shutdown window offers, kept from one opening to
// the next in "Wirelay.ini" of the data folder. Texts are UTF-8 with line
// breaks as carriage return and line feed; the file keeps each line break as
// "\n" and a backslash as "\\", since a value of the file is one line.
class RemoteWarningText {
 public:
  static constexpr std::string_view kFileName = "Wirelay.ini";
  static constexpr std::string_view kSection = "NetCloseAnApp_Close_TarnwickBureauTelegraph1";
  static constexpr std::string_view kKey = "Warning Message";
  static constexpr std::string_view kDefault =
      "For maintainence reasons this program needs to be closed down. Please immediately save "
      "what you are doing and exit the program.";
  static constexpr std::size_t kLimit = 400;  // characters

  explicit RemoteWarningText(const std::filesystem::path& folder);

  // The text last written, or the default when there is none.
  [[nodiscard]] std::string Read() const;
  // Writes the text, cut to the limit; 0 or the errno of a failed write.
  int Write(std::string_view text);

 private:
  mutable platform::IniKeyValueStore store_;
};

}  // namespace messenger
