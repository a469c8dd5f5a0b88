/*
 * Tests MailLink and WebLink, which turn a contact's fields into a URL for the desktop or into a
 * refusal with a reason. Each result carries ok(), the url and the refusal text, and a refused
 * link is expected to have an empty url. OnlyEncoded checks each built mail link apart from its
 * expected string. It confirms that no raw character is left that could end the address or add a
 * header.
 */
#include "messenger/address_links.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace messenger {
namespace {

// Whether the part after "mailto:" is one encoded recipient: nothing in it a
// mail program reads as a header, a separator or the end of the address.
bool OnlyEncoded(const std::string& url) {
  // Everything after the first colon; with no colon, find gives npos, npos + 1 wraps to 0, and the
  // whole string is checked.
  const std::string rest = url.substr(url.find(':') + 1);
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const auto c = static_cast<unsigned char>(rest[i]);
    // A percent sign must be followed by two hex digits: "%3C" passes, while "%2" at the end fails
    // because i + 2 reaches the size.
    if (c == '%') {
      if (i + 2 >= rest.size() || std::isxdigit(static_cast<unsigned char>(rest[i + 1])) == 0 ||
          std::isxdigit(static_cast<unsigned char>(rest[i + 2])) == 0) {
        return false;
      }
    } else if (std::isalnum(c) == 0 &&
               std::string_view("-._~@").find(rest[i]) == std::string::npos) {
      return false;
    }
  }
  return true;
}

TEST(MailLinkTest, WritesOneRecipientWhateverTheContactHolds) {
  struct Case {
    const char* first;
    const char* last;
    const char* address;
    const char* url;
  };
  // Names and address are trimmed, and an empty name leaves the bare address. A name holding a
  // comma, bracket, quote or backslash is put in double quotes, with quote and backslash escaped
  // by a backslash. CR and LF in a name each become a space, hence the two spaces in the Bcc case.
  // ? = & % are percent-encoded in a name or an address. Non-ASCII text is encoded as UTF-8 bytes,
  // so ë becomes %C3%AB.
  const Case cases[] = {
      {"Anna", "Zeller", "anna@acme.com", "mailto:Anna%20Zeller%20%3Canna@acme.com%3E"},
      {"  Anna ", " ", "anna@acme.com ", "mailto:Anna%20%3Canna@acme.com%3E"},
      {"", "Zeller", "anna@acme.com", "mailto:Zeller%20%3Canna@acme.com%3E"},
      {"", "", "anna@acme.com", "mailto:anna@acme.com"},
      // A comma or bracket in a name would start a second recipient: quoted.
      {"Smith, John", "", "j@x.com", "mailto:%22Smith%2C%20John%22%20%3Cj@x.com%3E"},
      {"x>", "y", "j@x.com", "mailto:%22x%3E%20y%22%20%3Cj@x.com%3E"},
      {R"(Al "Q" \)", "", "j@x.com", "mailto:%22Al%20%5C%22Q%5C%22%20%5C%5C%22%20%3Cj@x.com%3E"},
      // Headers cannot be added from a name, nor from an address.
      {"A?cc=e@v.com&x", "100%", "a@b.com",
       "mailto:%22A%3Fcc%3De@v.com%26x%20100%25%22%20%3Ca@b.com%3E"},
      {"Eve\r\nBcc: e@v.com", "", "a@b.com",
       "mailto:%22Eve%20%20Bcc%3A%20e@v.com%22%20%3Ca@b.com%3E"},
      {"", "", "a@b.com?bcc=e@v.com&body=x", "mailto:a@b.com%3Fbcc%3De@v.com%26body%3Dx"},
      {"Zoë", "", "z@b.de", "mailto:Zo%C3%AB%20%3Cz@b.de%3E"},
  };
  for (const Case& c : cases) {
    const DesktopLink link = MailLink(c.first, c.last, c.address);
    // The refusal is printed so a link expected to pass shows why it was turned down.
    EXPECT_TRUE(link.ok()) << c.address << ": " << link.refusal;
    EXPECT_EQ(link.url, c.url);
    EXPECT_TRUE(OnlyEncoded(link.url)) << link.url;
  }
}

TEST(MailLinkTest, RefusesWhatIsNotOneAddress) {
  // Each input is empty, blank, or holds two addresses, a stray bracket, a display name, a line
  // break or a space; every one must be refused with a reason and no URL.
  for (const char* address : {"", "   ", "a@b.com, e@v.com", "a@b.com>", "a@b.com; e@v.com",
                              "Eve <e@v.com>", "a@b.com\r\nBcc: e@v.com", "a b@c.com"}) {
    const DesktopLink link = MailLink("Anna", "Zeller", address);
    EXPECT_FALSE(link.ok()) << address;
    EXPECT_TRUE(link.url.empty()) << address;
    EXPECT_FALSE(link.refusal.empty()) << address;
  }
}

TEST(WebLinkTest, PassesWebAddressesAndTakesBareOnesAsHttp) {
  struct Case {
    const char* typed;
    const char* url;
  };
  const Case cases[] = {
      {"www.example.com", "http://www.example.com"},
      {" example.com/a?b=c&d ", "http://example.com/a?b=c&d"},
      {"localhost:8080/x", "http://localhost:8080/x"},
      {"http://example.com", "http://example.com"},
      {"HTTPS://Example.com/x#y", "HTTPS://Example.com/x#y"},
      {"example.com/some page|\"x\"", "http://example.com/some%20page%7C%22x%22"},
  };
  for (const Case& c : cases) {
    const DesktopLink link = WebLink(c.typed);
    EXPECT_TRUE(link.ok()) << c.typed << ": " << link.refusal;
    EXPECT_EQ(link.url, c.url);
  }
}

TEST(WebLinkTest, RefusesEverythingButAWebSiteWithAReason) {
  struct Case {
    const char* typed;
    const char* reason_mentions;
  };
  // Any scheme but http or https is named in the reason in lower case within quotes, so
  // JavaScript: reads "javascript:" and a drive letter reads "c:". Local, home and parent paths
  // and network shares are refused as files. http with backslashes, an empty host or only a query
  // names no web site, and empty input has no web address.
  const Case cases[] = {
      {"file:///etc/passwd", "\"file:\""},
      {"javascript:alert(1)", "\"javascript:\""},
      {"JavaScript:alert(1)", "\"javascript:\""},
      {"mailto:a@b.com", "\"mailto:\""},
      {"smb://server/share", "\"smb:\""},
      {"C:\\Windows\\evil.exe", "\"c:\""},
      {"/usr/share/applications/evil.desktop", "is a file"},
      {"~/evil.desktop", "is a file"},
      {"../evil.desktop", "is a file"},
      {"\\\\server\\share", "is a file"},
      {"http:\\\\evil", "names no web site"},
      {"http://", "names no web site"},
      {"https:///etc/passwd", "names no web site"},
      {"?q=1", "names no web site"},
      {"", "no web address"},
  };
  for (const Case& c : cases) {
    const DesktopLink link = WebLink(c.typed);
    EXPECT_FALSE(link.ok()) << c.typed;
    EXPECT_TRUE(link.url.empty()) << c.typed;
    EXPECT_NE(link.refusal.find(c.reason_mentions), std::string::npos)
        << c.typed << ": " << link.refusal;
  }
}

}  // namespace
}  // namespace messenger
