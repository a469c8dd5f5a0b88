#pragma once

#include <cstdint>
#include <string>

#include "transport/net_id.h"

namespace wirelay {

// SERVICE::OPTIONS bits.
inline constexpr std::int32_t kServiceStart = 1;
inline constexpr std::int32_t kServiceStop = 2;
inline constexpr std::int32_t kServicePrivate = 4;

// What an object hands to NetSetService, NetNotify and NetGetServer.
struct SERVICE {
  std::string SERVICENAME;  // NetSetService also takes a comma-separated list
  std::int32_t THREAD = 0;  // events for the service are posted to this thread
  std::int32_t EVENT = 0;
  std::int32_t OPTIONS = 0;
};

// One record of the servers list NetGetServer fills.
struct ServerRecord {
  std::string DESCRIPTION;
  std::string NETNAME;  // the peer's unique net name
  std::string IPSTR;
  std::int32_t SPEED = 0;
  std::string SERVICENAME;
  NetID NETID;
  char MARK = ' ';  // 'A' while present during NetGetServer
};

}  // namespace wirelay
