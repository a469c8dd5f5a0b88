#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "transport/map_value_iterator.h"
#include "transport/peer_tables.h"

namespace wirelay {

// qNetID: the node runs heard from, in the order they were first heard. A
// node is found by identity, by unique name or by account and instance in
// logarithmic time, however many there are, and the table keeps the order in
// which nodes are forgotten when it is full.
class PeerNodeTable {
  using Records = std::map<std::uint64_t, NetIdRecord>;  // by the order of adding

 public:
  using iterator = MapValueIterator<Records::iterator, NetIdRecord>;
  using const_iterator = MapValueIterator<Records::const_iterator, const NetIdRecord>;
  using NodeKey = std::array<std::uint8_t, NetID::kSize>;

  // Callers may change any field but NETID and UNIQUENETNAME.
  iterator begin() { return iterator(records_.begin()); }
  iterator end() { return iterator(records_.end()); }
  const_iterator begin() const { return const_iterator(records_.begin()); }
  const_iterator end() const { return const_iterator(records_.end()); }
  [[nodiscard]] std::size_t size() const { return records_.size(); }
  [[nodiscard]] bool empty() const { return records_.empty(); }
  void clear();
  // The records as a plain list, in table order.
  operator std::vector<NetIdRecord>() const;

  NetIdRecord* Find(const NetID& node);
  const NetIdRecord* Find(const NetID& node) const;
  // The runs of the same account and instance as `node` (any RUNID), in table order.
  [[nodiscard]] std::vector<NetID> SameInstance(const NetID& node) const;
  // Appends `record`, heard at `now`; its NETID is new here. Its
  // UNIQUENETNAME becomes `name` when no node has that, else `name` with
  // letters (A to Z, then ZA, ZB, ...) that make it unique, cut to stay
  // within 80 characters.
  NetIdRecord& Add(NetIdRecord record, const std::string& name, std::int64_t now);
  void Erase(const NetID& node);
  // Something arrived from `node` at `now` (hundredths of a second).
  void Heard(const NetID& node, std::int64_t now);

  // The node to forget first among those `keep` does not hold on to: a node
  // heard only once before one heard again (a made-up identity is never heard
  // again), and the longest silent first.
  [[nodiscard]] std::optional<NetID> FirstToForget(
      const std::function<bool(const NetID&)>& keep) const;

 private:
  struct Place {
    std::uint64_t order = 0;
    bool heard_again = false;
    std::int64_t last_heard = 0;
    std::string name;              // as announced
    std::int64_t try_number = -1;  // of the letters added to it; -1 for none
  };
  // Per NetName that needed letters: every try below `next` is taken but
  // those in `freed`; `holders` nodes hold one. Nodes of one name coming and
  // going so cost no rescans.
  struct Tries {
    std::uint32_t next = 0;
    std::set<std::uint32_t> freed;
    std::size_t holders = 0;
  };
  using ForgetKey = std::tuple<bool, std::int64_t, std::uint64_t>;
  using InstanceKey =
      std::tuple<std::int32_t, std::int32_t, std::uint16_t, std::uint16_t, std::uint64_t>;
  static InstanceKey Instance(const NetID& node, std::uint64_t order);
  static ForgetKey Forget(const Place& place) {
    return {place.heard_again, place.last_heard, place.order};
  }

  Records records_;
  std::map<NodeKey, Place> places_;
  std::map<std::string, std::uint64_t, std::less<>> names_;
  std::set<InstanceKey> instances_;
  std::set<ForgetKey> forget_order_;
  std::map<std::string, Tries, std::less<>> tries_;
  std::uint64_t next_order_ = 0;
};

}  // namespace wirelay
