#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>

#include "transport/net_id.h"

namespace wirelay {

// The packet ids received from each node and not yet forgotten, and each
// node's base: the highest LowestUnAckPacketID it sent, below which every id
// was acknowledged and forgotten. Cost per packet stays flat however many ids
// a node has outstanding.
class ReceivedPackets {
 public:
  using NodeKey = std::array<std::uint8_t, NetID::kSize>;

  enum class Added { New, Repeat };

  // Records `id` as received from `node`, and as waiting for acknowledgement.
  // A repeat (an id still recorded, or one below the base) is recorded again
  // so that it is acknowledged again.
  Added Add(const NetID& node, std::uint32_t id);
  [[nodiscard]] bool BelowBase(const NetID& node, std::uint32_t id) const;

  enum class Truncated { Unchanged, BaseAdded, BaseRaised };
  // Raises the node's base to `lowest` and forgets the ids below it; the
  // number forgotten goes to `forgotten`.
  Truncated Truncate(const NetID& node, std::uint32_t lowest, std::size_t& forgotten);

  // The ids waiting for acknowledgement, by node in byte order and by id.
  // `visit(node, id)` returns true to mark the id acknowledged and go on, or
  // false to stop: that id and every one after it stay waiting.
  template <class Visit>
  void TakeUnacknowledged(Visit&& visit) {
    for (auto& [key, node] : nodes_) {
      const NetID id = NetID::ReadFrom(key, 0);
      for (auto it = node.unacknowledged.begin(); it != node.unacknowledged.end(); ++it) {
        if (!visit(id, *it)) {
          node.unacknowledged.erase(node.unacknowledged.begin(), it);
          return;
        }
      }
      node.unacknowledged.clear();
    }
  }

  void Forget(const NetID& node);
  [[nodiscard]] bool Knows(const NetID& node) const { return nodes_.contains(node.Bytes()); }
  void Clear() { nodes_.clear(); }
  [[nodiscard]] std::size_t ListSize() const;
  [[nodiscard]] std::size_t BaseSize() const;

 private:
  struct Node {
    std::set<std::uint32_t> received;
    std::set<std::uint32_t> unacknowledged;
    bool has_base = false;
    std::uint32_t base = 0;
  };
  std::map<NodeKey, Node> nodes_;
};

}  // namespace wirelay
