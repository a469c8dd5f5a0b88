#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/local_host.h"
#include "transport/net_id.h"
#include "transport/packet_record.h"

namespace wirelay {

// Caps of the peer tables: far above any office, low enough that a flood of
// made-up nodes costs bounded memory.
inline constexpr std::size_t kMaxPeerNodes = 4096;
inline constexpr std::size_t kMaxPeerServices = 4 * kMaxPeerNodes;

// qNetID: one record per node run heard from.
struct NetIdRecord {
  NetID NETID;
  platform::Ipv4 IP = 0;
  std::string UNIQUENETNAME;
  // Time of day of the last announcement; 0 when known only from traffic.
  std::int32_t LASTTIMEOFCANDORECEIVED = 0;

  // Other addresses the node's packets arrive from at the same time as from
  // IP (a node on several networks), with when each was last heard. A packet
  // from one of these never moves the node.
  struct Path {
    platform::Ipv4 ip = 0;
    std::int64_t heard = 0;  // hundredths of a second, absolute
  };
  std::int64_t ip_heard = 0;
  std::vector<Path> other_paths;
};

// qNetServices: one record per (node, service), sorted by node then name.
struct NetServiceRecord {
  NetID NETID;
  std::string DESCRIPTION;
  std::string SERVICENAME;
  bool ACTIVE = true;
};

// qLocalServices: the services this node's objects offer, sorted by name.
struct LocalServiceRecord {
  std::string SERVICENAME;
  std::int32_t THREAD = 0;
  std::int32_t EVENT = 0;
  std::uint32_t OPTIONS = 0;
};

// qNotify: subscriptions to changes of the peers' services.
struct NotifyRecord {
  std::int32_t THREAD = 0;
  std::int32_t MSG = 0;
  std::string SERVICENAME;  // blank: every service
  std::int32_t STATUS = 0;  // bit 1: a service name was given
};

// qInMsg: received packets waiting to be collected, each already in the form
// NetReceive hands out (DIRECTRESPONSE is the sender's identity).
struct InMsgRecord {
  PACKET packet;
  std::uint32_t PACKETID = 0;
  bool READYFORCOLLECT = false;
};

// qOrderInfo: one record per ordered set in progress.
struct OrderInfoRecord {
  NetID FROMNETID;
  std::int32_t FROMTHREAD = 0;
  std::string SERVICENAME;
  std::int32_t SETNUMBER = 0;
  std::int32_t EXPECTEDPACKETNUMBER = 0;
};

}  // namespace wirelay
