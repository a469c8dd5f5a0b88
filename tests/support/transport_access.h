#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "transport/transport.h"

namespace wirelay {

// The protocol steps of a transport that tests drive directly, without a
// peer on the wire: a packet as if it had arrived, ticks on demand, and the
// counters of the inactivity rules.
class TransportTestAccess {
 public:
  static std::int32_t n_acceptNewMsg(Transport& t, std::string_view label,
                                     std::span<const std::uint8_t> data, platform::Ipv4 from) {
    return t.n_acceptNewMsg(label, data, from);
  }
  static std::int32_t DeliverLocally(Transport& t, const DataPacketView& packet) {
    return t.DeliverLocally(packet);
  }
  static void HandleSendError(Transport& t, std::int32_t code, const NetID& node) {
    t.HandleSendError(code, node);
  }
  static void CheckIfServiceIsActive(Transport& t, const NetID& node) {
    t.CheckIfServiceIsActive(node);
  }
  static void RunTicks(Transport& t, int count) { t.RunTicks(count); }
  static void RunQueuedWork(Transport& t) { t.RunQueuedWork(); }
  static std::int32_t InactiveServicesCount(const Transport& t) {
    return t.InactiveServicesCount();
  }
  static std::int32_t RetryInterval(const Transport& t) { return t.RetryInterval(); }
  static void MarkActive(Transport& t, bool active) { t.MarkActive(active); }
};

}  // namespace wirelay
