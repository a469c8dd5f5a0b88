#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "transport/map_value_iterator.h"
#include "transport/peer_tables.h"

namespace wirelay {

// qNetServices: one record per (node, service), sorted by node, then by name.
// A node's records are found, added and removed in logarithmic time, however
// many the table holds.
class PeerServiceTable {
  using Key = std::pair<std::array<std::uint8_t, NetID::kSize>, std::string>;
  using Records = std::map<Key, NetServiceRecord>;

 public:
  using iterator = MapValueIterator<Records::iterator, NetServiceRecord>;
  using const_iterator = MapValueIterator<Records::const_iterator, const NetServiceRecord>;

  // Callers may change DESCRIPTION and ACTIVE, not NETID or SERVICENAME.
  iterator begin() { return iterator(records_.begin()); }
  iterator end() { return iterator(records_.end()); }
  const_iterator begin() const { return const_iterator(records_.begin()); }
  const_iterator end() const { return const_iterator(records_.end()); }
  [[nodiscard]] std::size_t size() const { return records_.size(); }
  [[nodiscard]] bool empty() const { return records_.empty(); }
  NetServiceRecord& front() { return records_.begin()->second; }
  void clear() { records_.clear(); }
  iterator erase(iterator at) { return iterator(records_.erase(at.base())); }
  // The records as a plain list, in table order.
  operator std::vector<NetServiceRecord>() const;

  // The records of `node`, by name.
  std::pair<iterator, iterator> OfNode(const NetID& node);
  std::pair<const_iterator, const_iterator> OfNode(const NetID& node) const;
  [[nodiscard]] bool Contains(const NetID& node, const std::string& service) const {
    return records_.contains({node.Bytes(), service});
  }
  void EraseNode(const NetID& node) {
    const auto [first, last] = OfNode(node);
    records_.erase(first.base(), last.base());
  }
  // Adds `record` at its sorted place; false when that node already has that service.
  bool Insert(NetServiceRecord record);

 private:
  Records records_;
};

}  // namespace wirelay
