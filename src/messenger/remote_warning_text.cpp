#include "messenger/remote_warning_text.h"

#include "messenger/utf8_characters.h"

namespace messenger {
namespace {

std::string Escaped(std::string_view text) {
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      line += "\\\\";
    } else if (c == '\r' || c == '\n') {
      // A line break ends with one of them, or is the pair.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      line += "\\n";
    } else {
      line += c;
    }
  }
  return line;
}

std::string Unescaped(std::string_view line) {
  std::string text;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
      text += "\r\n";
      ++i;
    } else if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '\\') {
      text += '\\';
      ++i;
    } else {
      text += line[i];
    }
  }
  return text;
}

}  // namespace

RemoteWarningText::RemoteWarningText(const std::filesystem::path& folder)
    : store_(folder / kFileName, std::string(kSection)) {}

std::string RemoteWarningText::Read() const {
  const auto read = store_.ReadString(kKey);
  if (read.status != platform::KeyValueStore::ReadStatus::Found) return std::string(kDefault);
  // The file keeps no blanks at a value's end, so a cut that leaves some
  // drops them too: what is offered reads the same once written back.
  std::string text(FirstCharacters(Unescaped(read.value), kLimit));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

int RemoteWarningText::Write(std::string_view text) {
  return store_.WriteString(kKey, Escaped(FirstCharacters(text, kLimit)));
}

}  // namespace messenger
