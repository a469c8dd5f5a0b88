/*
 * Holds each node's outgoing packets in maps, acknowledgements by acknowledgement number and data
 * by id, with an index of the data not yet written whole, and threads every queued packet onto one
 * intrusive list ordered by last write. A writer takes packets from NextToWrite and reports each
 * one through PartlyWritten or Written. Acknowledge removes confirmed data, while DuePackets and
 * Resend put timed-out data back into the unsent index. Each node's partial and finishing entries
 * keep a half-written packet first on its connection.
 */
#include "transport/outgoing_queue.h"

#include "transport/wire_constants.h"

namespace wirelay {
namespace {

constexpr std::int32_t kResendAfter = 7000;  // 70 seconds, in hundredths
// Buffers of packets that left the queue, kept for the next packets queued:
// enough for a write batch or two, and none of a size only large packets need.
constexpr std::size_t kSpareBuffers = 128;
constexpr std::size_t kSpareCapacity = 2048;

}  // namespace

// Creates the node's queue on first use, its maps drawing on pool_. Acknowledgements take the next
// acknowledgement number so several can wait at once; data packets keep ack_number 0. Each added
// packet counts as not all sent.
void OutgoingQueue::Add(const NetID& node, std::uint32_t id, std::vector<std::uint8_t> bytes,
                        std::int32_t now) {
  const NodeKey key = node.Bytes();
  NodeQueue& q = nodes_.try_emplace(key, &pool_).first->second;
  Packet p;
  p.id = id;
  p.ack_number = id == 0 ? next_ack_number_++ : 0;
  p.last_send_time = now;
  p.bytes = std::move(bytes);
  p.node = key;
  ++not_all_sent_;
  // Ids and acknowledgement numbers only grow: each goes in at the end.
  if (id == 0) {
    Link(q.acks.emplace_hint(q.acks.end(), p.ack_number, std::move(p))->second);
  } else {
    const std::size_t before = q.data.size();
    const auto it = q.data.insert_or_assign(q.data.end(), id, std::move(p));
    if (q.data.size() == before) Unlink(it->second);
    Link(it->second);
    // The pointer points into a std::map, whose elements never move, so it stays valid until the
    // packet is erased.
    q.unsent_data.insert_or_assign(q.unsent_data.end(), id, &it->second);
  }
}

// Example: with no acknowledgement queued and data packets 5 and 7 waiting, written or not, the
// result is 5.
std::uint32_t OutgoingQueue::LowestUnacked(const NetID& node) const {
  const auto it = nodes_.find(node.Bytes());
  if (it == nodes_.end()) return kNoUnackedPacket;
  if (!it->second.acks.empty()) return 0;
  if (!it->second.data.empty()) return it->second.data.begin()->first;
  return kNoUnackedPacket;
}

bool OutgoingQueue::IsPartial(const NodeQueue& q, const Packet& p) {
  return q.partial && q.partial->first == p.id && q.partial->second == p.ack_number;
}

// Example: room for 4, partial data packet 9, acknowledgement 3 and unsent data 9, 10 and 11 give
// 9, ack 3, 10, 11. The loops skip the partial packet so it appears only once. A partial entry
// whose packet can no longer be found is reset.
std::span<OutgoingQueue::Packet*> OutgoingQueue::NextToWrite(const NetID& node,
                                                             std::span<Packet*> room) {
  std::size_t count = 0;
  const auto it = nodes_.find(node.Bytes());
  if (it == nodes_.end() || room.empty()) return room.first(0);
  NodeQueue& q = it->second;
  if (q.finishing) {
    room[count++] = &*q.finishing;
  } else if (q.partial) {
    if (Packet* p = Lookup(it->first, q.partial->first, q.partial->second)) {
      room[count++] = p;
    } else {
      q.partial.reset();
    }
  }
  for (auto a = q.acks.begin(); a != q.acks.end() && count < room.size(); ++a) {
    if (!IsPartial(q, a->second)) room[count++] = &a->second;
  }
  for (auto u = q.unsent_data.begin(); u != q.unsent_data.end() && count < room.size(); ++u) {
    if (!IsPartial(q, *u->second)) room[count++] = u->second;
  }
  return room.first(count);
}

void OutgoingQueue::PartlyWritten(const NetID& node, const Packet& packet) {
  NodeQueue& q = nodes_.at(node.Bytes());
  // The finishing copy already goes first, so it is not recorded as partial.
  if (q.finishing && &packet == &*q.finishing) return;
  q.partial = {packet.id, packet.ack_number};
}

// The finishing copy's count was already removed when it left the queue, so it returns before the
// decrement. A written data packet is retimed so that its resend timer runs from this write.
void OutgoingQueue::Written(const NetID& node, Packet& packet, std::int32_t now) {
  const NodeKey key = node.Bytes();
  NodeQueue& q = nodes_.at(key);
  if (q.finishing && &packet == &*q.finishing) {
    q.finishing.reset();
    return;
  }
  if (IsPartial(q, packet)) q.partial.reset();
  --not_all_sent_;
  if (packet.id == 0) {
    Erase(q, 0, packet.ack_number);
    return;
  }
  packet.all_sent = true;
  q.unsent_data.erase(packet.id);
  Retime(packet, now);
}

// Zeroing bytes_sent restarts each packet at its first byte. Data already written whole keeps
// waiting for its acknowledgement.
void OutgoingQueue::ConnectionLost(const NetID& node) {
  const auto it = nodes_.find(node.Bytes());
  if (it == nodes_.end()) return;
  NodeQueue& q = it->second;
  q.partial.reset();
  q.finishing.reset();
  for (auto& [n, p] : q.acks) p.bytes_sent = 0;
  for (auto& [id, p] : q.unsent_data) p->bytes_sent = 0;
}

void OutgoingQueue::Link(Packet& p) {
  p.older = newest_;
  p.newer = nullptr;
  (newest_ != nullptr ? newest_->newer : oldest_) = &p;
  newest_ = &p;
  ++timed_;
}

void OutgoingQueue::Unlink(Packet& p) {
  (p.older != nullptr ? p.older->newer : oldest_) = p.newer;
  (p.newer != nullptr ? p.newer->older : newest_) = p.older;
  p.older = p.newer = nullptr;
  --timed_;
}

// Moving the packet to the newest end keeps the list in order of last_send_time, as long as the
// clock does not go back.
void OutgoingQueue::Retime(Packet& p, std::int32_t now) {
  Unlink(p);
  p.last_send_time = now;
  Link(p);
}

void OutgoingQueue::Erase(NodeQueue& q, std::uint32_t id, std::uint32_t ack_number) {
  auto& table = id == 0 ? q.acks : q.data;
  const auto it = table.find(id == 0 ? ack_number : id);
  if (it != table.end()) EraseAt(q, table, it);
}

// The partial packet moves into finishing so its remaining bytes still go out. Any other packet
// gives its buffer to spare_ when the buffer is small enough and spare_ has room. Returns the next
// element so that Acknowledge can walk on.
OutgoingQueue::Table::iterator OutgoingQueue::EraseAt(NodeQueue& q, Table& table,
                                                      Table::iterator at) {
  Packet& p = at->second;
  Unlink(p);
  if (!p.all_sent && p.id != 0) {
    q.unsent_data.erase(p.id);
    --not_all_sent_;
  }
  if (IsPartial(q, p)) {
    q.partial.reset();
    q.finishing = std::move(p);
  } else if (spare_.size() < kSpareBuffers && p.bytes.capacity() <= kSpareCapacity) {
    p.bytes.clear();
    spare_.push_back(std::move(p.bytes));
  }
  return table.erase(at);
}

std::vector<std::uint8_t> OutgoingQueue::TakeBuffer() {
  if (spare_.empty()) return {};
  std::vector<std::uint8_t> buffer = std::move(spare_.back());
  spare_.pop_back();
  return buffer;
}

// Data that was written and is awaiting its acknowledgement counts for HasAny but not here.
bool OutgoingQueue::HasUnsent(const NetID& node) const {
  const auto it = nodes_.find(node.Bytes());
  return it != nodes_.end() && (!it->second.acks.empty() || !it->second.unsent_data.empty());
}

bool OutgoingQueue::HasAny(const NetID& node) const {
  const auto it = nodes_.find(node.Bytes());
  return it != nodes_.end() && (!it->second.acks.empty() || !it->second.data.empty());
}

// Example: with data 4, 6 and 9 queued and the range 5 to 8, lower_bound finds 6 and it is erased;
// 9 ends the walk, and 1 is returned.
std::size_t OutgoingQueue::Acknowledge(const NetID& node, std::uint32_t start, std::uint32_t end) {
  if (start > end) return 0;
  const NodeKey key = node.Bytes();
  const auto it = nodes_.find(key);
  if (it == nodes_.end()) return 0;
  NodeQueue& q = it->second;
  // Only the ids actually queued are visited, however wide the range.
  std::size_t count = 0;
  for (auto p = q.data.lower_bound(start); p != q.data.end() && p->first <= end; ++count) {
    p = EraseAt(q, q.data, p);
  }
  return count;
}

// Example with now = 10000: a packet last written at 2999 is due, one at 3000 is not, and one at
// 10050 is due because the clock went back. Due holds copies, so the caller may resend or drop
// packets while going through the result.
std::vector<OutgoingQueue::Due> OutgoingQueue::DuePackets(std::int32_t now) const {
  // Oldest first. One walk per acknowledgement cycle: the clock may turn
  // (at midnight, or by hand), so no place in the list ends the search.
  std::vector<Due> due;
  for (const Packet* p = oldest_; p != nullptr; p = p->newer) {
    if (p->last_send_time < now - kResendAfter || p->last_send_time > now) {
      due.push_back({NetID::ReadFrom(p->node, 0), p->id, p->ack_number});
    }
  }
  return due;
}

OutgoingQueue::Packet* OutgoingQueue::Lookup(const NodeKey& key, std::uint32_t id,
                                             std::uint32_t ack_number) {
  const auto it = nodes_.find(key);
  if (it == nodes_.end()) return nullptr;
  auto& table = id == 0 ? it->second.acks : it->second.data;
  const auto p = table.find(id == 0 ? ack_number : id);
  return p == table.end() ? nullptr : &p->second;
}

const OutgoingQueue::Packet* OutgoingQueue::Find(const Due& due) const {
  return const_cast<OutgoingQueue*>(this)->Lookup(due.node.Bytes(), due.id, due.ack_number);
}

// Acknowledgements never get all_sent, so only written data is resent. The packet goes back into
// the unsent index with bytes_sent zeroed and its timer restarted.
bool OutgoingQueue::Resend(const Due& due, std::int32_t now) {
  const NodeKey key = due.node.Bytes();
  Packet* p = Lookup(key, due.id, due.ack_number);
  if (p == nullptr || !p->all_sent) return false;
  p->all_sent = false;
  p->bytes_sent = 0;
  nodes_.at(key).unsent_data.emplace(p->id, p);
  ++not_all_sent_;
  Retime(*p, now);
  return true;
}

// Every packet is unlinked first because the time list points into the maps about to be erased.
// Acknowledgements always count as not all sent; data packets count only while unwritten.
void OutgoingQueue::Forget(const NetID& node) {
  const auto it = nodes_.find(node.Bytes());
  if (it == nodes_.end()) return;
  for (auto& [n, p] : it->second.acks) {
    Unlink(p);
    --not_all_sent_;
  }
  for (auto& [id, p] : it->second.data) {
    Unlink(p);
    if (!p.all_sent) --not_all_sent_;
  }
  nodes_.erase(it);
}

void OutgoingQueue::Clear() {
  nodes_.clear();
  oldest_ = newest_ = nullptr;
  timed_ = 0;
  not_all_sent_ = 0;
  spare_.clear();
}

}  // namespace wirelay
