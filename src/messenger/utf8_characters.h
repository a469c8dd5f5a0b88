#pragma once

#include <cstddef>
#include <string_view>

namespace messenger {

// The first `count` characters of a UTF-8 text, never cut inside one:
// limits of entry fields count characters, not bytes.
inline std::string_view FirstCharacters(std::string_view utf8, std::size_t count) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const bool starts_character = (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80;
    if (starts_character && ++characters > count) return utf8.substr(0, i);
  }
  return utf8;
}

}  // namespace messenger
