/*
 * Converts text between the one-byte wire form and UTF-8. Bytes 0x80..0x9F take code points from a
 * 32-entry table, every other byte keeps its own value as code point, and the reverse search maps
 * code points back, or to '?'. Helpers for trailing blanks, ASCII case and comma lists follow, and
 * FitText chains the conversions to cut names to a field width.
 */
#include "transport/text_8bit.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace wirelay {
namespace {

// Code points of 0x80..0x9F. The five unassigned bytes keep their C1 control
// code point so that decoding stays one to one.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t CodePointOf(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
  return byte;
}

// Code points below 0x80 or in 0xA0..0xFF map to themselves; others are searched in the table.
// Example: 0xE9 gives 0xE9, while 0x0100 is absent and gives -1.
int ByteOf(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == cp) return static_cast<int>(0x80 + i);
  }
  return -1;
}

// There is no four-byte form, since code points from CodePointOf stay below 0x10000. Example: 0xE9
// becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at `i`; returns the code point, or -1 for a
// malformed one (after which one byte is skipped).
long NextCodePoint(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  int extra = 0;
  char32_t cp = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    ++i;
    return -1;
  }
  // A sequence running past the end is malformed. Example: a lone 0xC3 as the last byte gives -1.
  if (i + static_cast<std::size_t>(extra) >= s.size()) {
    ++i;
    return -1;
  }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += static_cast<std::size_t>(extra) + 1;
  return static_cast<long>(cp);
}

}  // namespace

std::string Utf8FromWire(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) AppendUtf8(out, CodePointOf(static_cast<unsigned char>(c)));
  return out;
}

std::string WireFromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const long cp = NextCodePoint(utf8, i);
    // Malformed input skips one byte, so each bad byte yields its own '?'. Example: 0xC3 followed
    // by '(' gives "?(".
    const int byte = cp < 0 ? -1 : ByteOf(static_cast<char32_t>(cp));
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return out;
}

std::string_view ClipBlanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Example: "a,,b," gives "a" and "b". A missing comma is clamped to the size, so the last piece is
// taken without a trailing comma.
std::vector<std::string_view> SplitCommas(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    if (comma > start) pieces.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return pieces;
}

std::string FitText(std::string_view utf8, std::size_t max_chars) {
  const std::string wire = WireFromUtf8(utf8);
  // Cutting the wire form counts 8-bit characters, not UTF-8 bytes. Example: two 0xE9 characters,
  // four UTF-8 bytes, cut to one character keep one.
  return Utf8FromWire(ClipBlanks(std::string_view(wire).substr(0, max_chars)));
}

}  // namespace wirelay
