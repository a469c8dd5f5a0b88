#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "transport/transport.h"

namespace service_objects {

// Shows an object's error to the user: caption and text, '|' breaking lines.
// The program sets a real message box; headless users set a log line.
using ObjectMessageBox = std::function<void(std::string_view caption, std::string_view text)>;
void SetObjectMessageBox(ObjectMessageBox show);

// The base of every service object: error texts, error reports and the
// object log. (The name loses the leading underscore it has elsewhere: in
// C++ such names are the compiler's.)
class NetAll {
 public:
  explicit NetAll(wirelay::Transport& transport);
  virtual ~NetAll() = default;
  NetAll(const NetAll&) = delete;
  NetAll& operator=(const NetAll&) = delete;

  std::int32_t ERROR = 0;
  std::string ERRORSTRING;
  bool SUPPRESSERRORMSG = false;

  virtual void Log(std::string_view text, std::string_view routine, int level);
  // The text of the current ERROR.
  virtual std::string InterpretError();
  // Records the error in ERRORSTRING, logs it and, unless suppressed, shows it.
  virtual void ErrorTrap(const std::string& text, std::string_view routine);

 protected:
  // The service name error reports name; the derived classes know it.
  [[nodiscard]] virtual std::string ServiceNameForReports() const { return {}; }

  wirelay::Transport& transport_;
};

}  // namespace service_objects
