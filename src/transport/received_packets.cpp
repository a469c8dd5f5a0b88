/*
 * Tracks, per node identity, two sorted sets of packet ids: those received (to spot repeats) and
 * those still to be acknowledged, plus an optional base. Add feeds both sets; Truncate raises the
 * base and trims both below it; TakeUnacknowledged drains the second set. Add and Truncate create
 * a node entry on first use.
 */
#include "transport/received_packets.h"

#include <algorithm>
#include <numeric>

namespace wirelay {

bool ReceivedPackets::BelowBase(const NetID& node, std::uint32_t id) const {
  const auto it = nodes_.find(node.Bytes());
  return it != nodes_.end() && it->second.has_base && id < it->second.base;
}

ReceivedPackets::Added ReceivedPackets::Add(const NetID& node, std::uint32_t id) {
  Node& n = nodes_[node.Bytes()];
  const bool below_base = n.has_base && id < n.base;
  // Ids mostly arrive in rising order: the end is tried first, and only an
  // id out of order costs a search.
  const std::size_t before = n.received.size();
  // The end hint makes a rising id cheap; a set insert through a hint gives no flag, so an
  // unchanged size marks an id already held.
  n.received.insert(n.received.end(), id);
  const bool known = n.received.size() == before;
  n.unacknowledged.insert(n.unacknowledged.end(), id);
  // An id below the base is a repeat even though it has just been inserted.
  return below_base || known ? Added::Repeat : Added::New;
}

ReceivedPackets::Truncated ReceivedPackets::Truncate(const NetID& node, std::uint32_t lowest,
                                                     std::size_t& forgotten) {
  forgotten = 0;
  Node& n = nodes_[node.Bytes()];
  Truncated result = Truncated::BaseRaised;
  if (!n.has_base) {
    n.has_base = true;
    result = Truncated::BaseAdded;
  } else if (lowest <= n.base) {
    // A lowest at or below the base changes nothing and forgets 0 ids.
    return Truncated::Unchanged;
  }
  n.base = lowest;
  const auto end = n.received.lower_bound(lowest);
  // Example: received {5, 6, 9} and lowest 7 give forgotten 2 and leave {9}.
  forgotten = static_cast<std::size_t>(std::distance(n.received.begin(), end));
  n.received.erase(n.received.begin(), end);
  n.unacknowledged.erase(n.unacknowledged.begin(), n.unacknowledged.lower_bound(lowest));
  return result;
}

void ReceivedPackets::Forget(const NetID& node) { nodes_.erase(node.Bytes()); }

std::size_t ReceivedPackets::ListSize() const {
  return std::accumulate(
      nodes_.begin(), nodes_.end(), std::size_t{0},
      [](std::size_t sum, const auto& n) { return sum + n.second.received.size(); });
}

std::size_t ReceivedPackets::BaseSize() const {
  return static_cast<std::size_t>(
      std::count_if(nodes_.begin(), nodes_.end(), [](const auto& n) { return n.second.has_base; }));
}

}  // namespace wirelay
