// The ids received from each node: repeats recognised, and ids forgotten below
// the base the node sends, while repeats of them are still recognised.
#include "transport/received_packets.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace wirelay {
namespace {

const NetID kA{1, 10, 1, 2376, 2326};
const NetID kB{2, 20, 1, 2376, 2326};

using Visited = std::vector<std::pair<std::int32_t, std::uint32_t>>;  // GUID1, id

Visited TakeAll(ReceivedPackets& received) {
  Visited visited;
  received.TakeUnacknowledged([&](const NetID& node, std::uint32_t id) {
    visited.emplace_back(node.GUID1, id);
    return true;
  });
  return visited;
}

// One step on a fresh table of two nodes, and what it must answer.
struct Step {
  enum Kind { Add, Truncate } kind;
  const NetID* node;
  std::uint32_t value;  // the id added, or the new lowest outstanding id
  ReceivedPackets::Added added = ReceivedPackets::Added::New;
  ReceivedPackets::Truncated truncated = ReceivedPackets::Truncated::Unchanged;
  std::size_t forgotten = 0;
};

TEST(ReceivedPackets, RepeatsAndBasesFollowEachNodeOnItsOwn) {
  using enum ReceivedPackets::Added;
  using enum ReceivedPackets::Truncated;
  const Step steps[] = {
      {Step::Add, &kA, 5, New},
      {Step::Add, &kA, 5, Repeat},
      {Step::Add, &kB, 5, New},  // ids are per node
      {Step::Add, &kA, 6, New},
      {Step::Add, &kA, 9, New},
      // The first base forgets the ids below it, and only the node's own.
      {Step::Truncate, &kA, 7, {}, BaseAdded, 2},
      {Step::Add, &kA, 5, Repeat},  // below the base: a late repeat
      {Step::Add, &kA, 7, New},
      {Step::Add, &kA, 9, Repeat},  // kept above the base
      {Step::Truncate, &kA, 7, {}, Unchanged},
      {Step::Truncate, &kA, 3, {}, Unchanged},  // a base never goes down
      {Step::Add, &kA, 6, Repeat},
      {Step::Truncate, &kA, 9, {}, BaseRaised, 3},  // 5 and 6 again, and 7
      {Step::Add, &kB, 5, Repeat},
      {Step::Truncate, &kB, 0, {}, BaseAdded, 0},
      {Step::Add, &kB, 0, New},  // 0 is not below a base of 0
  };
  ReceivedPackets received;
  int n = 0;
  for (const Step& s : steps) {
    ++n;
    if (s.kind == Step::Add) {
      EXPECT_EQ(received.Add(*s.node, s.value), s.added) << "step " << n;
    } else {
      std::size_t forgotten = 99;
      EXPECT_EQ(received.Truncate(*s.node, s.value, forgotten), s.truncated) << "step " << n;
      EXPECT_EQ(forgotten, s.forgotten) << "step " << n;
    }
  }
  EXPECT_TRUE(received.BelowBase(kA, 8));
  EXPECT_FALSE(received.BelowBase(kA, 9));
  EXPECT_FALSE(received.BelowBase(kB, 0));
  EXPECT_EQ(received.ListSize(), 3u);  // A: 9; B: 5, 0
  EXPECT_EQ(received.BaseSize(), 2u);
}

TEST(ReceivedPackets, EachIdIsTakenForAcknowledgementOnceUntilItComesAgain) {
  ReceivedPackets received;
  for (std::uint32_t id : {9u, 5u, 7u}) received.Add(kA, id);
  EXPECT_EQ(TakeAll(received), (Visited{{1, 5}, {1, 7}, {1, 9}}));
  EXPECT_TRUE(TakeAll(received).empty());

  // A repeat is acknowledged again, whether still recorded or below the base.
  std::size_t forgotten = 0;
  received.Truncate(kA, 6, forgotten);
  received.Add(kA, 7);
  received.Add(kA, 5);
  EXPECT_EQ(TakeAll(received), (Visited{{1, 5}, {1, 7}}));
}

TEST(ReceivedPackets, ARaisedBaseDropsWaitingAcknowledgementsBelowIt) {
  ReceivedPackets received;
  for (std::uint32_t id = 1; id <= 4; ++id) received.Add(kA, id);
  received.Add(kB, 1);
  std::size_t forgotten = 0;
  EXPECT_EQ(received.Truncate(kA, 3, forgotten), ReceivedPackets::Truncated::BaseAdded);
  EXPECT_EQ(forgotten, 2u);
  EXPECT_EQ(TakeAll(received), (Visited{{1, 3}, {1, 4}, {2, 1}}));
}

// Nodes follow one another in the order of their 16 identity bytes, as
// written on the wire (little-endian), not in the order of their numbers.
// A cycle that stops part way leaves the id it stopped at and every later
// one, of this node and the next, waiting for the next cycle.
TEST(ReceivedPackets, AVisitThatStopsLeavesTheRestWaiting) {
  ReceivedPackets received;
  for (std::uint32_t id : {1u, 2u, 3u}) received.Add(kA, id);
  received.Add(kB, 7);
  Visited first;
  received.TakeUnacknowledged([&](const NetID& node, std::uint32_t id) {
    if (id == 2) return false;
    first.emplace_back(node.GUID1, id);
    return true;
  });
  EXPECT_EQ(first, (Visited{{1, 1}}));
  EXPECT_EQ(TakeAll(received), (Visited{{1, 2}, {1, 3}, {2, 7}}));
  EXPECT_TRUE(TakeAll(received).empty());
}

TEST(ReceivedPackets, NodesAreVisitedInTheOrderOfTheirBytes) {
  struct Case {
    NetID first;
    NetID second;
  };
  const Case cases[] = {
      {{256, 0, 0, 0, 0}, {1, 0, 0, 0, 0}},          // 00 01 .. before 01 00 ..
      {{1, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}},           // 01 .. before ff ..
      {{7, 1, 0, 0x0100, 0}, {7, 1, 0, 0x0001, 0}},  // ports compared by bytes too
  };
  for (const Case& c : cases) {
    ReceivedPackets received;
    received.Add(c.second, 1);
    received.Add(c.first, 2);
    std::vector<NetID> order;
    received.TakeUnacknowledged([&](const NetID& node, std::uint32_t) {
      order.push_back(node);
      return true;
    });
    EXPECT_EQ(order, (std::vector<NetID>{c.first, c.second}))
        << c.first.GUID1 << " " << c.first.SPORT;
  }
}

TEST(ReceivedPackets, ForgettingANodeDropsItsIdsAndItsBase) {
  ReceivedPackets received;
  received.Add(kA, 5);
  received.Add(kB, 5);
  std::size_t forgotten = 0;
  received.Truncate(kA, 3, forgotten);
  received.Forget(kA);
  EXPECT_EQ(received.ListSize(), 1u);
  EXPECT_EQ(received.BaseSize(), 0u);
  EXPECT_FALSE(received.BelowBase(kA, 1));
  EXPECT_EQ(received.Add(kA, 5), ReceivedPackets::Added::New);
  EXPECT_EQ(TakeAll(received), (Visited{{1, 5}, {2, 5}}));
}

}  // namespace
}  // namespace wirelay
