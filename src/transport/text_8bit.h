#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wirelay {

// Names and descriptions travel as Windows-1252 bytes, the 8-bit set the other
// copies on the network use; inside the program they are UTF-8. Every
// conversion between the two goes through here.

// Every byte has a character, so this never fails and round-trips exactly.
std::string Utf8FromWire(std::string_view bytes);
// Characters the 8-bit set lacks, and malformed UTF-8, become '?'.
std::string WireFromUtf8(std::string_view utf8);

// Drops trailing blanks.
std::string_view ClipBlanks(std::string_view text);

// ASCII letters in lower case; every other byte as it is.
std::string LowerCase(std::string_view text);

// The pieces between commas, empty ones skipped, blanks kept.
std::vector<std::string_view> SplitCommas(std::string_view text);

// A UTF-8 text cut to what a fixed-width field of `max_chars` 8-bit
// characters holds, trailing blanks clipped: the form every name takes once it
// enters the transport, so it compares equal to what comes back off the wire.
std::string FitText(std::string_view utf8, std::size_t max_chars);

}  // namespace wirelay
