#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "transport/service_record.h"

namespace testing_support {

// A copy of the program as the messenger's server list shows it: display
// name, network name, and a node GUID told apart by its first half.
inline wirelay::ServerRecord MessengerServer(std::string name, std::string net_name,
                                             std::int32_t guid1) {
  return {std::move(name),
          std::move(net_name),
          "10.0.0.1",
          0,
          "Tarnwick_BureauTelegraph1",
          wirelay::NetID{guid1, 1, 1, 2240, 2230},
          'A'};
}

}  // namespace testing_support
