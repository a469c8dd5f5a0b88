#pragma once

#include <string>
#include <string_view>

namespace messenger {

// What a click on a contact's mail or web address hands to the desktop: a
// URL for its mail program or web browser, or the reason it is not handed on.
struct DesktopLink {
  std::string url;
  std::string refusal;

  [[nodiscard]] bool ok() const { return refusal.empty(); }
};

// A new message to "First Last <address>". Nothing in a contact's fields can
// add a header, a second recipient or anything but that one address.
DesktopLink MailLink(std::string_view first, std::string_view last, std::string_view address);

// A web page, over http or https only: a contact's web field must never
// start a program or open a file on this machine. A text without a scheme,
// as people write them ("www.example.com"), is taken as http.
DesktopLink WebLink(std::string_view address);

}  // namespace messenger
