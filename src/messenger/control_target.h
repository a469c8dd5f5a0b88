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

  // A copy that offers the close-down service, as the Remote Shutdown
  // window lists it.
  struct RemoteCopy {
    std::string description;
    std::string net_name;
    std::string ip;
  };

  struct RemoteResult {
    // False when this copy has no administrator rights; nothing was sent.
    bool allowed = false;
    std::vector<std::string> sent_to;  // net names
    std::vector<std::string> errors;   // as the message boxes word them
  };

  virtual ~ControlTarget() = default;

  [[nodiscard]] virtual std::vector<Person> People() const = 0;
  // Sends `text` to the person whose display name or network name is `to`,
  // as Send in the window does; the window's own text is left alone.
  virtual SendResult SendTo(std::string_view to, std::string_view text) = 0;
  [[nodiscard]] virtual Unread UnreadMessages() = 0;
  // Closes the program as File, Exit does.
  virtual void Quit() = 0;

  // The administrator's remote close-down. An empty `to` means every copy
  // listed; only a copy with administrator rights sends.
  [[nodiscard]] virtual std::vector<RemoteCopy> RemoteCopies() = 0;
  virtual RemoteResult RemoteWarn(const std::vector<std::string>& to, std::string_view text) = 0;
  virtual RemoteResult RemoteShutdown(const std::vector<std::string>& to) = 0;
  // This copy's node identity, "GUID1:GUID2", as other copies trust it.
  [[nodiscard]] virtual std::string Identity() const = 0;
};

}  // namespace messenger
