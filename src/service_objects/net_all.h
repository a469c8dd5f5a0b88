#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "service_objects/event_dispatcher.h"

namespace service_objects {

// The base of every service object: error texts, error reports and the
// object log. (The name loses the leading underscore it has elsewhere: in
// C++ such names are the compiler's.)
class NetAll {
 public:
  explicit NetAll(EventDispatcher& dispatcher);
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

  EventDispatcher& dispatcher_;
  wirelay::TransportPort& port_;
};

}  // namespace service_objects
