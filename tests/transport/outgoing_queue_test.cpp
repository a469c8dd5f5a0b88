// The outgoing queue on its own: what goes out next on a node's connection,
// and what a connection that stops halfway leaves behind.
#include "transport/outgoing_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "transport/byte_order.h"
#include "transport/wire_constants.h"

namespace wirelay {
namespace {

const NetID kNode{1, 2, 3, 4000, 4001};
const NetID kOther{9, 2, 3, 4000, 4001};

// A packet the stream below can cut again: its length, then its tag repeated.
std::vector<std::uint8_t> Tagged(std::uint8_t tag, std::size_t size) {
  std::vector<std::uint8_t> bytes(size, tag);
  PutU32(bytes, 0, static_cast<std::uint32_t>(size));
  return bytes;
}

// One node's connection as the write step drives it: each write takes at most
// `budget` bytes of what the queue hands out, in order.
struct Connection {
  explicit Connection(OutgoingQueue& q) : queue(q) {}

  void Write(std::size_t budget, std::int32_t now = 100) {
    std::array<OutgoingQueue::Packet*, 64> room{};
    for (OutgoingQueue::Packet* p : queue.NextToWrite(kNode, room)) {
      const std::size_t take = std::min(budget, p->bytes.size() - p->bytes_sent);
      wire.insert(wire.end(), p->bytes.begin() + static_cast<std::ptrdiff_t>(p->bytes_sent),
                  p->bytes.begin() + static_cast<std::ptrdiff_t>(p->bytes_sent + take));
      p->bytes_sent += take;
      budget -= take;
      if (p->bytes_sent < p->bytes.size()) {
        queue.PartlyWritten(kNode, *p);
        return;
      }
      queue.Written(kNode, *p, now);
    }
  }
  void WriteAll() {
    while (queue.HasUnsent(kNode)) Write(1 << 20);
  }

  // The tags of the whole packets on the wire; empty when a packet holds
  // bytes of another or the stream ends inside one.
  [[nodiscard]] std::string Cut() const {
    std::string tags;
    for (std::size_t at = 0; at < wire.size();) {
      if (wire.size() - at < 5) return "";
      const std::size_t length = GetU32(wire, at);
      if (length < 5 || at + length > wire.size()) return "";
      for (std::size_t i = 4; i < length; ++i) {
        if (wire[at + i] != wire[at + 4]) return "";
      }
      tags += static_cast<char>(wire[at + 4]);
      at += length;
    }
    return tags;
  }

  OutgoingQueue& queue;
  std::vector<std::uint8_t> wire;
};

TEST(OutgoingQueue, AcknowledgementsGoFirstThenDataByLowestId) {
  OutgoingQueue q;
  Connection c(q);
  q.Add(kNode, 7, Tagged('7', 20), 100);
  q.Add(kNode, 5, Tagged('5', 20), 100);
  q.Add(kNode, 0, Tagged('a', 20), 100);
  q.Add(kOther, 3, Tagged('x', 20), 100);
  c.WriteAll();
  EXPECT_EQ(c.Cut(), "a57");
  EXPECT_EQ(q.Size(), 3u);  // the data waits for its acknowledgement
  EXPECT_EQ(q.NotAllSent(), 1u);
}

// A write that stops inside a packet: whatever is queued meanwhile waits
// until that packet is whole on the connection.
TEST(OutgoingQueue, APartlyWrittenPacketIsFinishedBeforeAnythingElse) {
  struct Case {
    const char* name;
    std::function<void(OutgoingQueue&)> meanwhile;
    const char* wire;
  };
  const Case cases[] = {
      {"an acknowledgement queued", [](OutgoingQueue& q) { q.Add(kNode, 0, Tagged('a', 30), 200); },
       "12a3"},
      {"a lower id due again",
       [](OutgoingQueue& q) {
         ASSERT_TRUE(q.Resend({kNode, 1, 0}, 200));
       },
       "1213"},
      {"the packet itself acknowledged",
       [](OutgoingQueue& q) { EXPECT_EQ(q.Acknowledge(kNode, 2, 2), 1u); }, "123"},
      {"a lower id acknowledged and an acknowledgement queued",
       [](OutgoingQueue& q) {
         q.Acknowledge(kNode, 1, 1);
         q.Add(kNode, 0, Tagged('a', 30), 200);
       },
       "12a3"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    OutgoingQueue q;
    Connection c(q);
    for (std::uint32_t id : {1u, 2u, 3u})
      q.Add(kNode, id, Tagged(static_cast<std::uint8_t>('0' + id), 100), 100);
    c.Write(150);  // packet 1 whole, half of packet 2
    test.meanwhile(q);
    c.Write(7);  // a trickle: still inside packet 2
    c.WriteAll();
    EXPECT_EQ(c.Cut(), test.wire);
  }
}

// Buffers of packets that left go round to the next packets queued: they
// come back empty, and never while the stream still needs their bytes.
TEST(OutgoingQueue, BuffersOfPacketsThatLeftAreHandedOutEmptyAndOnlyOnceWritten) {
  OutgoingQueue q;
  Connection c(q);
  q.Add(kNode, 1, Tagged('1', 100), 100);
  q.Add(kNode, 2, Tagged('2', 100), 100);
  c.Write(140);  // packet 1 whole, packet 2 halfway
  q.Acknowledge(kNode, 1, 2);
  std::vector<std::uint8_t> reused = q.TakeBuffer();
  EXPECT_TRUE(reused.empty());
  EXPECT_GE(reused.capacity(), 100u);  // packet 1's
  // Packet 2's rest is still to go: its buffer is not handed out meanwhile.
  std::vector<std::uint8_t> next = q.TakeBuffer();
  next.assign(100, 'x');
  c.WriteAll();
  c.Write(1 << 20);
  EXPECT_EQ(c.Cut(), "12");
}

TEST(OutgoingQueue, AnAcknowledgedHalfWrittenPacketLeavesOnceFinished) {
  OutgoingQueue q;
  Connection c(q);
  q.Add(kNode, 1, Tagged('1', 100), 100);
  c.Write(40);
  q.Acknowledge(kNode, 1, 1);
  EXPECT_EQ(q.Size(), 0u);
  EXPECT_EQ(q.LowestUnacked(kNode), kNoUnackedPacket);
  c.Write(60);
  EXPECT_EQ(c.Cut(), "1");
  std::array<OutgoingQueue::Packet*, 64> room{};
  EXPECT_TRUE(q.NextToWrite(kNode, room).empty());
}

// The next connection starts at a packet's first byte: the half-written
// packet goes whole again, in the usual order, and a packet that was only
// being finished is not written again.
TEST(OutgoingQueue, ALostConnectionLeavesEveryUnfinishedPacketToBeWrittenWhole) {
  OutgoingQueue q;
  Connection first(q);
  for (std::uint32_t id : {1u, 2u})
    q.Add(kNode, id, Tagged(static_cast<std::uint8_t>('0' + id), 100), 100);
  q.Add(kNode, 0, Tagged('a', 50), 100);
  first.Write(30);  // inside the acknowledgement
  q.ConnectionLost(kNode);
  Connection second(q);
  second.WriteAll();
  EXPECT_EQ(second.Cut(), "a12");

  OutgoingQueue r;
  Connection third(r);
  r.Add(kNode, 1, Tagged('1', 100), 100);
  r.Add(kNode, 2, Tagged('2', 100), 100);
  third.Write(50);
  r.Acknowledge(kNode, 1, 1);  // only being finished now
  r.ConnectionLost(kNode);
  Connection fourth(r);
  fourth.WriteAll();
  EXPECT_EQ(fourth.Cut(), "2");
}

TEST(OutgoingQueue, LowestUnackedFollowsWhatIsQueued) {
  OutgoingQueue q;
  EXPECT_EQ(q.LowestUnacked(kNode), kNoUnackedPacket);
  q.Add(kNode, 8, Tagged('8', 10), 100);
  q.Add(kNode, 6, Tagged('6', 10), 100);
  EXPECT_EQ(q.LowestUnacked(kNode), 6u);
  q.Add(kNode, 0, Tagged('a', 10), 100);
  EXPECT_EQ(q.LowestUnacked(kNode), 0u);  // an acknowledgement is waiting
  Connection(q).WriteAll();
  EXPECT_EQ(q.LowestUnacked(kNode), 6u);
  EXPECT_EQ(q.Acknowledge(kNode, 0, 0xFFFFFFFF), 2u);
  EXPECT_EQ(q.LowestUnacked(kNode), kNoUnackedPacket);
  EXPECT_FALSE(q.HasAny(kNode));
}

TEST(OutgoingQueue, PacketsAreDueSeventySecondsAfterTheyWereWrittenOrWhenTheDayTurned) {
  OutgoingQueue q;
  q.Add(kNode, 1, Tagged('1', 10), 1000);
  q.Add(kNode, 2, Tagged('2', 10), 1000);
  Connection(q).Write(10, 1000);  // only packet 1 is written
  EXPECT_TRUE(q.DuePackets(8000).empty());
  auto due = q.DuePackets(8001);
  ASSERT_EQ(due.size(), 2u);  // the unwritten one is reported too
  std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  EXPECT_TRUE(q.Resend(due[0], 8001));
  EXPECT_FALSE(q.Resend(due[1], 8001));      // never written: nothing to do again
  EXPECT_EQ(q.DuePackets(8001).size(), 1u);  // written again just now
  // After midnight every earlier time is "later" than now.
  EXPECT_EQ(q.DuePackets(500).size(), 2u);
  q.Add(kNode, 3, Tagged('3', 10), 400);  // queued after midnight
  EXPECT_EQ(q.DuePackets(500).size(), 2u);
  EXPECT_EQ(q.DuePackets(7401).size(), 2u);  // 3, long ago now, and 1, "later"
}

}  // namespace
}  // namespace wirelay
