/*
 * Reads and writes typed values in two sections of one settings file through two key-value stores
 * on the same path. Each read falls back to the caller's default when the key is missing or its
 * text does not parse, and each write returns the store's result code unchanged.
 */
#include "messenger/settings.h"

#include <charconv>
#include <limits>
#include <optional>

namespace messenger {
namespace {

// The whole text must be a decimal number in range; surrounding blanks are allowed.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // from_chars takes an optional minus sign but no plus sign, and reports a value past the 64-bit
  // range as an error; for example " 42\t" gives 42, while "42x" stops at the 'x' and is rejected
  // because stop is not at the end.
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

}  // namespace

// The stores take file_ after it is set, which holds because file_ is declared before main_ and
// update_; reordering those members would hand the stores an empty path.
Settings::Settings(std::filesystem::path file)
    : file_(std::move(file)),
      main_(file_, std::string(kSection)),
      update_(file_, std::string(kUpdateSection)) {}

std::int64_t Settings::ReadInteger(std::string_view key, std::int64_t fallback) const {
  const auto read = main_.ReadString(key);
  if (read.status != platform::KeyValueStore::ReadStatus::Found) return fallback;
  return ParseInteger(read.value).value_or(fallback);
}

bool Settings::ReadFlag(std::string_view key, bool fallback) const {
  // The fallback goes through ReadInteger as 1 or 0, so a missing key gives it back; a stored "2"
  // or "-1" also gives the fallback.
  const std::int64_t value = ReadInteger(key, fallback ? 1 : 0);
  if (value != 0 && value != 1) return fallback;
  return value == 1;
}

std::string Settings::ReadText(std::string_view key, std::string_view fallback) const {
  const auto read = main_.ReadString(key);
  if (read.status != platform::KeyValueStore::ReadStatus::Found) return std::string(fallback);
  return read.value;
}

std::vector<std::string> Settings::ReadExtraHosts() const {
  std::vector<std::string> hosts;
  std::string current;
  // The added comma flushes the last entry. A run of separators adds nothing, so "a, b;;c" gives
  // the three entries a, b and c, and an empty value gives none.
  for (const char c : ReadText("ExtraHosts") + ",") {
    if (c == ',' || c == ' ' || c == '\t' || c == ';') {
      if (!current.empty()) hosts.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  return hosts;
}

int Settings::WriteInteger(std::string_view key, std::int64_t value) {
  return main_.WriteString(key, std::to_string(value));
}

int Settings::WriteText(std::string_view key, std::string_view value) {
  return main_.WriteString(key, value);
}

int Settings::WriteUpdateInteger(std::string_view key, std::int64_t value) {
  return update_.WriteString(key, std::to_string(value));
}

// For example, a stored 5 returns 5 and writes 6. A stored value equal to the 32-bit maximum
// restarts at 1 and writes 2, so id + 1 always stays within the field.
std::int32_t Settings::TakeNextMessageId() {
  std::int64_t id = ReadInteger("NextMessageID", 1);
  // The id travels as a 32-bit number; a value the field cannot hold starts again at 1.
  if (id < 1 || id >= std::numeric_limits<std::int32_t>::max()) id = 1;
  WriteInteger("NextMessageID", id + 1);
  return static_cast<std::int32_t>(id);
}

}  // namespace messenger
