#pragma once

#include <string_view>

#include "transport/transport.h"

namespace service_objects {

// The service objects' own log: "[Net] routine - text" lines through the
// transport's raw writer, switched on by "/wirelaylog" and
// "/wirelaylogerrors" and otherwise independent of the transport's logging.
// Every object of the program shares its state, kept with the transport.
class ObjectLog {
 public:
  static constexpr int kInformation = 0;
  static constexpr int kError = 100;

  // The first call in the process reads the switches; every call writes the
  // "Initialisation" line.
  static void InitServer(const wirelay::Transport& transport);
  static void Write(const wirelay::Transport& transport, std::string_view text,
                    std::string_view routine, int level);
};

}  // namespace service_objects
