#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ini_key_value_store.h"
#include "transport/text_8bit.h"

// Every value an INI file reads as at the places given: the sections and key
// names its bytes seem to name, with the ones the program itself uses. Taken
// before and after a write, two snapshots show whether the write changed
// anything but its own value.
class IniSnapshot {
 public:
  using Place = std::pair<std::string, std::string>;  // section, key

  // The places `bytes` seem to name ("[section]", "key ="), a few of each
  // crossed with each other, and the program's own `keys` in each of its
  // `sections`, with the names found too. Each read parses the whole file,
  // so the places stay few.
  static std::vector<Place> PlacesIn(std::string_view bytes,
                                     const std::vector<std::string>& sections,
                                     const std::vector<std::string>& keys) {
    constexpr std::size_t kFew = 3;
    std::vector<std::string> found_sections;
    std::vector<std::string> found_keys;
    while (!bytes.empty()) {
      const std::size_t end = std::min(bytes.find('\n'), bytes.size());
      const std::string_view line = Trimmed(bytes.substr(0, end));
      bytes.remove_prefix(std::min(end + 1, bytes.size()));
      if (line.starts_with('[') && line.find(']') != std::string_view::npos) {
        if (found_sections.size() < kFew) {
          found_sections.push_back(Name(line.substr(1, line.find(']') - 1)));
        }
      } else if (const auto equals = line.find('='); equals != std::string_view::npos) {
        if (found_keys.size() < kFew) found_keys.push_back(Name(line.substr(0, equals)));
      }
    }
    std::vector<Place> places;
    const auto add = [&places](const std::string& section, const std::string& key) {
      const Place place{section, key};
      const auto same = [&place](const Place& known) { return SamePlace(known, place); };
      if (std::none_of(places.begin(), places.end(), same)) places.push_back(place);
    };
    for (const auto& section : found_sections) {
      for (const auto& key : found_keys) add(section, key);
    }
    for (const auto& section : sections) {
      for (const auto& key : keys) add(section, key);
      for (const auto& key : found_keys) add(section, key);
    }
    return places;
  }

  IniSnapshot(const std::filesystem::path& file, const std::vector<Place>& places) {
    for (const auto& [section, key] : places) {
      platform::IniKeyValueStore store(file, section);
      const auto text = store.ReadString(key);
      const auto binary = store.ReadBinary(key);
      values_[{section, key}] = {text.status == Found, text.value, binary.status == Found,
                                 binary.value};
    }
  }

  // Where the snapshots differ, other than at `except`: empty when nowhere.
  [[nodiscard]] std::string Difference(const IniSnapshot& other,
                                       const std::vector<Place>& except) const {
    for (const auto& [place, value] : values_) {
      const auto same = [&p = place](const Place& written) { return SamePlace(written, p); };
      if (std::any_of(except.begin(), except.end(), same)) continue;
      const auto it = other.values_.find(place);
      if (it == other.values_.end() || !(it->second == value)) {
        return "[" + place.first + "] " + place.second + ": \"" + value.text + "\" became \"" +
               (it == other.values_.end() ? std::string("?") : it->second.text) + "\"";
      }
    }
    return {};
  }

 private:
  // Whether a value is there, and which; a section that a write brings into
  // being turns a missing section into missing values, which is no change.
  static constexpr auto Found = platform::KeyValueStore::ReadStatus::Found;
  struct Value {
    bool text_found;
    std::string text;
    bool binary_found;
    std::vector<std::uint8_t> binary;
    friend bool operator==(const Value&, const Value&) = default;
  };

  // Names of sections and keys are compared as the file's reader does:
  // without regard to the case of ASCII letters.
  static bool SamePlace(const Place& a, const Place& b) {
    return wirelay::LowerCase(a.first) == wirelay::LowerCase(b.first) &&
           wirelay::LowerCase(a.second) == wirelay::LowerCase(b.second);
  }

  // Names reach the reader as C strings: a zero byte ends one.
  static std::string Name(std::string_view text) {
    return std::string(Trimmed(text.substr(0, text.find('\0'))));
  }

  static std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
  }

  std::map<Place, Value> values_;
};

// Stops the run, naming the value, when a write changed another one.
inline void RequireUnchanged(const IniSnapshot& before, const IniSnapshot& after,
                             const std::vector<IniSnapshot::Place>& except) {
  const std::string difference = before.Difference(after, except);
  if (difference.empty()) return;
  std::fprintf(stderr, "A write changed another value: %s\n", difference.c_str());
  __builtin_trap();
}
