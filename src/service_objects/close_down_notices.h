#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace service_objects {

// What the close-down server shows the user: a warning that the program is
// about to be closed from another machine, and the notice that it is being
// closed. At most one of the two is open at a time: showing either closes
// the other. Neither waits for the user; the windows keep their own time.
class CloseDownNotices {
 public:
  virtual ~CloseDownNotices() = default;

  // Shows the warning for `hundredths` of a second, or until its Close
  // button. `sender_line` reads "Message sent from NAME".
  virtual void ShowWarning(std::string_view sender_line, std::string_view text,
                           std::int32_t hundredths) = 0;
  // Shows the close-down notice for `hundredths` of a second, or until its
  // Close Now button; then runs `close_program` once.
  virtual void ShowCloseDown(std::string_view sender_line, std::string_view text,
                             std::int32_t hundredths, std::function<void()> close_program) = 0;
};

}  // namespace service_objects
