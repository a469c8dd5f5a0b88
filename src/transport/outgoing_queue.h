#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

#include "transport/net_id.h"

namespace wirelay {

// The packets queued for other nodes: data packets until they are
// acknowledged, acknowledgement packets until they are written. Each node's
// acknowledgements go out first, then its data packets by lowest id; packets
// are found by node and id, and in the order they were last written, so the
// cost per packet stays flat however long a node's queue grows.
//
// The receiver cuts its stream by the length field alone, so a packet that
// is partly written on a node's connection is finished before any other byte
// goes there, even when it was acknowledged or dropped meanwhile.
class OutgoingQueue {
 public:
  using NodeKey = std::array<std::uint8_t, NetID::kSize>;

  struct Packet {
    std::uint32_t id = 0;          // 0 for an acknowledgement packet
    std::uint32_t ack_number = 0;  // tells queued acknowledgements apart
    bool all_sent = false;
    std::int32_t last_send_time = 0;  // time of day, queued or last written
    std::vector<std::uint8_t> bytes;
    std::size_t bytes_sent = 0;
    NodeKey node{};
    // Neighbours in the order of last_send_time (see oldest_).
    Packet* older = nullptr;
    Packet* newer = nullptr;
  };

  // A data packet (id not 0) or an acknowledgement packet (id 0).
  void Add(const NetID& node, std::uint32_t id, std::vector<std::uint8_t> bytes, std::int32_t now);

  // What a packet to `node` carries as LowestUnAckPacketID: 0 while an
  // acknowledgement is queued, else the lowest data id, else 0xFFFFFFFF.
  [[nodiscard]] std::uint32_t LowestUnacked(const NetID& node) const;

  // The packets to write next to `node`, as many as `room` holds, in the
  // order they go out: the partly written one first, from its first
  // unwritten byte. Returns the part of `room` filled.
  std::span<Packet*> NextToWrite(const NetID& node, std::span<Packet*> room);
  // After a write stopped inside `packet`: nothing else goes before its rest.
  void PartlyWritten(const NetID& node, const Packet& packet);
  // After every byte of `packet`, as NextToWrite handed it out, went out: an
  // acknowledgement leaves the queue, a data packet waits for its
  // acknowledgement.
  void Written(const NetID& node, Packet& packet, std::int32_t now);
  // The node's connection is gone: every packet not completely written goes
  // whole on the next one, and one that was only being finished is dropped.
  void ConnectionLost(const NetID& node);

  [[nodiscard]] bool HasUnsent(const NetID& node) const;
  [[nodiscard]] bool HasAny(const NetID& node) const;

  // Removes the data packets of `node` from `start` to `end`; returns how many
  // were queued.
  std::size_t Acknowledge(const NetID& node, std::uint32_t start, std::uint32_t end);

  struct Due {
    NetID node;
    std::uint32_t id;
    std::uint32_t ack_number;
  };
  // Packets last queued or written more than 70 seconds ago, or "later" than
  // now (the day has turned since).
  [[nodiscard]] std::vector<Due> DuePackets(std::int32_t now) const;
  // Sets a written packet up to be written again; false when it was not written.
  bool Resend(const Due& due, std::int32_t now);
  [[nodiscard]] const Packet* Find(const Due& due) const;

  // A buffer to build the next packet in: one a packet that left the queue
  // had, emptied, so packet memory goes round between the thread that queues
  // and the one that acknowledges instead of through the general allocator;
  // a new one when there is none.
  std::vector<std::uint8_t> TakeBuffer();

  void Forget(const NetID& node);
  void Clear();
  [[nodiscard]] std::size_t Size() const { return timed_; }
  [[nodiscard]] std::size_t NotAllSent() const { return not_all_sent_; }

 private:
  using Table = std::pmr::map<std::uint32_t, Packet>;
  struct NodeQueue {
    explicit NodeQueue(std::pmr::memory_resource* pool)
        : acks(pool), data(pool), unsent_data(pool) {}
    Table acks;  // by acknowledgement number
    Table data;  // by packet id
    // The data packets not yet written whole, by id: written in this order.
    std::pmr::map<std::uint32_t, Packet*> unsent_data;
    // The queued packet a write stopped inside, by (id, acknowledgement number).
    std::optional<std::pair<std::uint32_t, std::uint32_t>> partial;
    // A partly written packet that left the queue: only its rest still goes.
    std::optional<Packet> finishing;
  };

  Packet* Lookup(const NodeKey& key, std::uint32_t id, std::uint32_t ack_number);
  static bool IsPartial(const NodeQueue& q, const Packet& p);
  void Link(Packet& p);
  void Unlink(Packet& p);
  void Retime(Packet& p, std::int32_t now);
  void Erase(NodeQueue& q, std::uint32_t id, std::uint32_t ack_number);
  Table::iterator EraseAt(NodeQueue& q, Table& table, Table::iterator at);

  // The table nodes of every queue. A packet is queued by the program's
  // thread and leaves on the callback thread; from a pool of the queue's own
  // its nodes cost neither thread a trip through the general allocator.
  std::pmr::unsynchronized_pool_resource pool_;
  std::map<NodeKey, NodeQueue> nodes_;
  // Every queued packet, in the order it was queued or last written: a
  // list through the packets themselves, so keeping it costs no search and
  // no allocation per packet.
  Packet* oldest_ = nullptr;
  Packet* newest_ = nullptr;
  std::size_t timed_ = 0;
  std::uint32_t next_ack_number_ = 0;
  std::size_t not_all_sent_ = 0;
  std::vector<std::vector<std::uint8_t>> spare_;
};

}  // namespace wirelay
