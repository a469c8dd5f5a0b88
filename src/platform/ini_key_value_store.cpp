#include "platform/ini_key_value_store.h"

// The header carries the implementation when asked; this is its one user.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace platform {
namespace {

constexpr std::string_view kHexPrefix = "hex:";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string ToHex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(kHexPrefix);
  for (std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0f];
  }
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool FromHex(std::string_view text, std::vector<std::uint8_t>& out) {
  if (!text.starts_with(kHexPrefix)) return false;
  text.remove_prefix(kHexPrefix.size());
  if (text.size() % 2 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexDigit(text[i]);
    const int lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return true;
}

// Writes the whole file next to its final place and renames it over, so a
// crash leaves either the old or the new file, never half of one.
int ReplaceFile(const std::filesystem::path& file, const std::string& content) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return ec.value();
  const std::filesystem::path temp = file.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return err;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return err;
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return err;
  }
  return 0;
}

}  // namespace

IniKeyValueStore::IniKeyValueStore(std::filesystem::path file, std::string section)
    : file_(std::move(file)), section_(std::move(section)) {}

std::string IniKeyValueStore::Location() const { return file_.string() + " [" + section_ + "]"; }

IniKeyValueStore::RawRead IniKeyValueStore::ReadRaw(std::string_view name) const {
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) {
    return {ec ? ReadStatus::Failed : ReadStatus::KeyMissing, {}, ec.value()};
  }
  CSimpleIniA ini;
  if (ini.LoadFile(file_.c_str()) < 0) return {ReadStatus::Failed, {}, errno ? errno : EIO};
  if (ini.GetSectionSize(section_.c_str()) < 0) return {ReadStatus::KeyMissing, {}, 0};
  const char* value = ini.GetValue(section_.c_str(), std::string(name).c_str(), nullptr);
  if (value == nullptr) return {ReadStatus::ValueMissing, {}, 0};
  return {ReadStatus::Found, value, 0};
}

KeyValueStore::StringRead IniKeyValueStore::ReadString(std::string_view name) {
  RawRead raw = ReadRaw(name);
  // A binary value is another kind, and an empty string counts as missing.
  if (raw.status == ReadStatus::Found && (raw.text.empty() || raw.text.starts_with(kHexPrefix))) {
    raw.status = ReadStatus::ValueMissing;
  }
  return {raw.status, raw.status == ReadStatus::Found ? raw.text : std::string(), raw.error};
}

KeyValueStore::BinaryRead IniKeyValueStore::ReadBinary(std::string_view name) {
  const RawRead raw = ReadRaw(name);
  BinaryRead result{raw.status, {}, raw.error};
  if (raw.status == ReadStatus::Found && !FromHex(raw.text, result.value)) {
    result.status = ReadStatus::ValueMissing;
    result.value.clear();
  }
  return result;
}

int IniKeyValueStore::WriteRaw(std::string_view name, const std::string& text) {
  CSimpleIniA ini;
  std::error_code ec;
  if (std::filesystem::exists(file_, ec) && ini.LoadFile(file_.c_str()) < 0) {
    return errno ? errno : EIO;
  }
  if (ini.SetValue(section_.c_str(), std::string(name).c_str(), text.c_str()) < 0) return ENOMEM;
  std::string content;
  if (ini.Save(content) < 0) return ENOMEM;
  // Reading takes a byte-order mark at the very start as the file's mark,
  // not as text: a first key whose name begins with those bytes gets a mark
  // in front, so that it reads back as it was.
  if (content.starts_with(kByteOrderMark)) content.insert(0, kByteOrderMark);
  return ReplaceFile(file_, content);
}

int IniKeyValueStore::WriteString(std::string_view name, std::string_view value) {
  return WriteRaw(name, std::string(value));
}

int IniKeyValueStore::WriteBinary(std::string_view name, const std::vector<std::uint8_t>& value) {
  return WriteRaw(name, ToHex(value));
}

}  // namespace platform
