/*
 * Keeps every heard node run in one map keyed by the order of adding, with side indexes that each
 * lead back to that order: places_ by identity bytes, names_ by unique name, instances_ by account
 * and instance, and forget_order_ sorted for eviction. Add and Erase update every index together,
 * so a record and its index entries come and go as one. Heard only re-sorts the node's forget
 * entry. Announced names that are already taken get letter suffixes, and tries_ tracks each name's
 * suffix numbers so freed ones are reused.
 */
#include "transport/peer_node_table.h"

#include <algorithm>

#include "transport/text_8bit.h"
#include "transport/wire_constants.h"

namespace wirelay {
namespace {

// The n-th try at making `name` unique: A to Z, then ZA to ZZ, then ZZA and
// so on, the end of the name giving way so that it stays within 80
// characters. Past 80 letters the tries go on as three or more letters
// counting from AAA.
std::string NameWithSuffix(const std::string& name, std::uint32_t n) {
  std::string suffix;
  // Example: n = 27 gives one Z and then 'A' + 1, so "ZB"; n = 0 gives "A". The run of Zs is used
  // only while it fits within kMaxNameLen.
  if (n / 26 + 1 <= kMaxNameLen) {
    suffix.assign(n / 26, 'Z');
    suffix += static_cast<char>('A' + n % 26);
  } else {
    // Past that, n is written in base 26, most significant letter first, and padded with A to at
    // least three letters.
    for (std::uint32_t rest = n; rest > 0 || suffix.size() < 3; rest /= 26) {
      suffix.insert(suffix.begin(), static_cast<char>('A' + rest % 26));
    }
  }
  // std::min keeps the subtraction from wrapping; the announced name is cut to leave room for the
  // suffix.
  return FitText(name, kMaxNameLen - std::min(suffix.size(), kMaxNameLen)) + suffix;
}

}  // namespace

PeerNodeTable::InstanceKey PeerNodeTable::Instance(const NetID& node, std::uint64_t order) {
  // The order comes last, so all runs of one account and instance sort next to each other and in
  // table order.
  return {node.GUID1, node.GUID2, node.SPORT, node.DGPORT, order};
}

void PeerNodeTable::clear() {
  records_.clear();
  places_.clear();
  names_.clear();
  instances_.clear();
  forget_order_.clear();
  // next_order_ is not reset, so orders given after a clear still rise past the earlier ones.
  tries_.clear();
}

PeerNodeTable::operator std::vector<NetIdRecord>() const {
  std::vector<NetIdRecord> list;
  list.reserve(records_.size());
  for (const auto& [order, record] : records_) list.push_back(record);
  return list;
}

NetIdRecord* PeerNodeTable::Find(const NetID& node) {
  const auto place = places_.find(node.Bytes());
  return place == places_.end() ? nullptr : &records_.at(place->second.order);
}

const NetIdRecord* PeerNodeTable::Find(const NetID& node) const {
  // The non-const Find changes nothing, so casting const away here only shares its lookup.
  return const_cast<PeerNodeTable*>(this)->Find(node);
}

std::vector<NetID> PeerNodeTable::SameInstance(const NetID& node) const {
  std::vector<NetID> runs;
  // Order 0 lands on the first key with these four fields; the loop stops at the first key that
  // differs in any of them.
  for (auto it = instances_.lower_bound(Instance(node, 0));
       it != instances_.end() && Instance(node, std::get<4>(*it)) == *it; ++it) {
    runs.push_back(records_.at(std::get<4>(*it)).NETID);
  }
  return runs;
}

NetIdRecord& PeerNodeTable::Add(NetIdRecord record, const std::string& name, std::int64_t now) {
  const std::uint64_t order = next_order_++;
  Place place{order, false, now, name, -1};
  record.UNIQUENETNAME = name;
  if (names_.contains(name)) {
    Tries& tries = tries_[name];
    std::uint32_t n = 0;
    // A freed number is reused lowest first, else a new one is taken; a suffixed name already held
    // (an announced name can look like one) is passed over, and its number is used up.
    do {
      if (tries.freed.empty()) {
        n = tries.next++;
      } else {
        n = *tries.freed.begin();
        tries.freed.erase(tries.freed.begin());
      }
    } while (names_.contains(NameWithSuffix(name, n)));
    record.UNIQUENETNAME = NameWithSuffix(name, n);
    place.try_number = n;
    ++tries.holders;
  }
  // names_ maps the final unique name to the order, which leads to the record.
  names_[record.UNIQUENETNAME] = order;
  instances_.insert(Instance(record.NETID, order));
  forget_order_.insert(Forget(place));
  places_[record.NETID.Bytes()] = std::move(place);
  return records_[order] = std::move(record);
}

void PeerNodeTable::Erase(const NetID& node) {
  const auto place = places_.find(node.Bytes());
  if (place == places_.end()) return;
  // gone refers into places_, so that entry is erased last, after every use of it.
  const Place& gone = place->second;
  const auto record = records_.find(gone.order);
  names_.erase(record->second.UNIQUENETNAME);
  instances_.erase(Instance(node, gone.order));
  forget_order_.erase(Forget(gone));
  if (gone.try_number >= 0) {
    const auto tries = tries_.find(gone.name);
    // When the last holder goes, the name's tries are dropped and the next duplicate starts again
    // at A; otherwise the number goes back for reuse.
    if (--tries->second.holders == 0) {
      tries_.erase(tries);
    } else {
      tries->second.freed.insert(static_cast<std::uint32_t>(gone.try_number));
    }
  }
  records_.erase(record);
  places_.erase(place);
}

void PeerNodeTable::Heard(const NetID& node, std::int64_t now) {
  const auto place = places_.find(node.Bytes());
  if (place == places_.end()) return;
  // The key holds heard_again and last_heard, so it has to be taken before they change in order to
  // find the old set entry.
  const ForgetKey before = Forget(place->second);
  place->second.heard_again = true;
  place->second.last_heard = now;
  const ForgetKey after = Forget(place->second);
  if (after == before) return;
  // The set's node moves to its new place: a packet heard costs no allocation.
  auto handle = forget_order_.extract(before);
  // An empty handle means the old key was not in the set; the new key is then inserted plainly.
  if (handle.empty()) {
    forget_order_.insert(after);
    return;
  }
  handle.value() = after;
  forget_order_.insert(std::move(handle));
}

std::optional<NetID> PeerNodeTable::FirstToForget(
    const std::function<bool(const NetID&)>& keep) const {
  // Keys sort nodes never heard again first, then the oldest last_heard, then order; the first
  // node not kept is returned, and nullopt when every node is kept or the table is empty.
  for (const ForgetKey& key : forget_order_) {
    const NetID& node = records_.at(std::get<2>(key)).NETID;
    if (!keep(node)) return node;
  }
  return std::nullopt;
}

}  // namespace wirelay
