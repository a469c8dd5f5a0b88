/*
 * Builds the URLs handed to the desktop for a contact's mail and web fields, or a refusal text.
 * Both paths clean the text with Cleaned, check it, then percent-encode it with Encoded under
 * their own rule of which bytes may stay. MailLink puts the joined names before the address;
 * WebLink checks the scheme and host part first.
 */
#include "messenger/address_links.h"

#include <algorithm>
#include <cctype>

namespace messenger {
namespace {

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// Line breaks and other control characters become blanks; the ends are trimmed.
std::string Cleaned(std::string_view text) {
  std::string out(text);
  // For example, two blanks, a, a line break, b and two blanks become "a b"; a text of only blanks
  // and control characters becomes empty.
  std::replace_if(out.begin(), out.end(), IsControl, ' ');
  const auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::string Percent(unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {'%', kHex[byte >> 4], kHex[byte & 0xf]};
}

std::string Encoded(std::string_view text, bool (*keep)(unsigned char)) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    out += keep(byte) ? std::string(1, c) : Percent(byte);
  }
  return out;
}

bool Unreserved(unsigned char c) {
  return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

// Everything a web address may hold as it stands; the rest is encoded.
bool UrlCharacter(unsigned char c) {
  // Bytes outside printable ASCII, including each byte of a multi-byte UTF-8 character, are
  // encoded; '%' stays, so escapes already in the address pass unchanged.
  return c > 0x20 && c < 0x7f &&
         std::string_view(R"("<>\^`{|})").find(static_cast<char>(c)) == std::string_view::npos;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A display name with a comma, a bracket or the like would read as more than
// a name; in quotes it is one.
std::string DisplayName(const std::string& name) {
  // For example, Lee, Ann becomes "Lee, Ann" in quotes; quotes and backslashes inside get a
  // backslash first.
  if (name.find_first_of(R"(()<>[]:;@\,.")") == std::string::npos) return name;
  std::string out = "\"";
  for (const char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The scheme a text starts with, lower-cased; none for "www.example.com" or
// "localhost:8080", which name a host.
std::string SchemeOf(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  const std::string_view scheme = text.substr(0, colon);
  if (std::isalpha(static_cast<unsigned char>(scheme.front())) == 0) return {};
  for (const char c : scheme) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '+' && c != '-') return {};
  }
  // A digit after the colon marks a port, as in localhost:8080, not a scheme.
  if (colon + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[colon + 1])) != 0) {
    return {};
  }
  std::string lower(scheme);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

DesktopLink MailLink(std::string_view first, std::string_view last, std::string_view address) {
  const std::string to = Cleaned(address);
  if (to.empty()) return {{}, "There is no mail address to write to."};
  if (to.find_first_of(R"( <>(),;:"[]\)") != std::string::npos ||
      std::any_of(address.begin(), address.end(), IsControl)) {
    return {{}, Quoted(address) + " is not a single mail address."};
  }
  std::string name = Cleaned(first);
  if (const std::string second = Cleaned(last); !second.empty()) {
    name += (name.empty() ? "" : " ") + second;
  }
  const std::string recipient = name.empty() ? to : DisplayName(name) + " <" + to + ">";
  return {"mailto:" + Encoded(recipient, [](unsigned char c) { return Unreserved(c) || c == '@'; }),
          {}};
}

DesktopLink WebLink(std::string_view address) {
  const std::string text = Cleaned(address);
  if (text.empty()) return {{}, "There is no web address to open."};
  // Only the first character counts: texts such as /home, ~/x or .\x start with one of these.
  if (text.find_first_of("/\\~.") == 0) {
    return {{}, Quoted(text) + " is a file, not a web address."};
  }
  const std::string scheme = SchemeOf(text);
  if (!scheme.empty() && scheme != "http" && scheme != "https") {
    return {{},
            "Only web addresses (http and https) are opened, not " + Quoted(scheme + ":") + "."};
  }
  const std::string url = scheme.empty() ? "http://" + text : text;
  const std::string_view rest = std::string_view(url).substr(url.find(':') + 1);
  if (rest.substr(0, 2) != "//" || rest.size() == 2 ||
      std::string_view("/?#").find(rest[2]) != std::string_view::npos) {
    return {{}, Quoted(text) + " names no web site."};
  }
  return {Encoded(url, UrlCharacter), {}};
}

}  // namespace messenger
