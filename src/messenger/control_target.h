#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace messenger {

// What the running copy offers its control command line: the same rules the
// window's buttons follow.
class ControlTarget {
 public:
  struct Person {
    std::string name;
    std::string net_name;
    bool online = false;
  };

  struct SendResult {
    // False when nobody in the To list goes by that name; nothing was done.
    bool found = false;
    // The status text Send left ("Message on it's way...", "Message will be
    // sent later." ...) and the message boxes it would have shown.
    std::string status;
    std::vector<std::string> boxes;
  };

  struct Unread {
    std::int64_t count = 0;
    std::int32_t position = 0;  // of the message shown, among the unread
    // The message the window shows, when it shows an unread one.
    std::optional<std::string> from;
    std::optional<std::string> text;
  };

  virtual ~ControlTarget() = default;

  [[nodiscard]] virtual std::vector<Person> People() const = 0;
  // Sends `text` to the person whose display name or network name is `to`,
  // as Send in the window does; the window's own text is left alone.
  virtual SendResult SendTo(std::string_view to, std::string_view text) = 0;
  [[nodiscard]] virtual Unread UnreadMessages() = 0;
  // Closes the program as File, Exit does.
  virtual void Quit() = 0;
};

}  // namespace messenger
