/*
 * Holds one service record per (node identity bytes, service name) in a sorted map, so all of a
 * node's records sit next to each other. OfNode finds that run by a lower bound and a forward
 * walk, EraseNode removes it in one call, and Insert adds a record without replacing an existing
 * one.
 */
#include "transport/peer_service_table.h"

namespace wirelay {

PeerServiceTable::operator std::vector<NetServiceRecord>() const {
  std::vector<NetServiceRecord> list;
  list.reserve(records_.size());
  for (const auto& [key, record] : records_) list.push_back(record);
  return list;
}

std::pair<PeerServiceTable::iterator, PeerServiceTable::iterator> PeerServiceTable::OfNode(
    const NetID& node) {
  const auto key = node.Bytes();
  // The empty name sorts lowest, so this lands on the node's first record or on the next node's.
  auto first = records_.lower_bound({key, std::string()});
  auto last = first;
  while (last != records_.end() && last->first.first == key) ++last;
  return {iterator(first), iterator(last)};
}

std::pair<PeerServiceTable::const_iterator, PeerServiceTable::const_iterator>
PeerServiceTable::OfNode(const NetID& node) const {
  const auto [first, last] = const_cast<PeerServiceTable*>(this)->OfNode(node);
  return {const_iterator(first.base()), const_iterator(last.base())};
}

bool PeerServiceTable::Insert(NetServiceRecord record) {
  Key key{record.NETID.Bytes(), record.SERVICENAME};
  // emplace leaves an existing record untouched and reports false.
  return records_.emplace(std::move(key), std::move(record)).second;
}

}  // namespace wirelay
