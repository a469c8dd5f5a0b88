#include "transport/peer_node_table.h"

#include <gtest/gtest.h>

#include <set>

namespace wirelay {
namespace {

NetIdRecord Node(std::int32_t guid, std::int32_t run = 1) {
  NetIdRecord r;
  r.NETID = {guid, 7, run, 2376, 2326};
  return r;
}

// However many nodes share an 80-character name, each gets a name of its own
// within 80 characters, the first ones as the letters A, B, ... say.
TEST(PeerNodeTable, ManyNodesOfOneLongNameGetUniqueNamesWithinEighty) {
  PeerNodeTable table;
  const std::string name(80, '7');
  std::set<std::string> names;
  for (std::int32_t i = 0; i < 3000; ++i) {
    const NetIdRecord& added = table.Add(Node(i), name, 0);
    EXPECT_LE(added.UNIQUENETNAME.size(), 80u) << i;
    EXPECT_TRUE(names.insert(added.UNIQUENETNAME).second) << added.UNIQUENETNAME;
  }
  EXPECT_EQ(table.Find(Node(1).NETID)->UNIQUENETNAME, std::string(79, '7') + "A");
  EXPECT_EQ(table.Find(Node(27).NETID)->UNIQUENETNAME, std::string(78, '7') + "ZA");

  // A freed name is the first one given again.
  table.Erase(Node(5).NETID);
  EXPECT_EQ(table.Add(Node(5000), name, 0).UNIQUENETNAME, std::string(79, '7') + "E");
  EXPECT_EQ(table.size(), 3000u);
}

// Nodes heard only once go before nodes heard again, the longest silent
// first, and a node held on to is passed over.
TEST(PeerNodeTable, ForgetsNodesHeardOnceAndLongestSilentFirst) {
  PeerNodeTable table;
  table.Add(Node(1), "A", 100);
  table.Add(Node(2), "B", 200);
  table.Add(Node(3), "C", 300);
  table.Heard(Node(1).NETID, 400);
  const auto none = [](const NetID&) { return false; };
  EXPECT_EQ(table.FirstToForget(none), Node(2).NETID);
  EXPECT_EQ(table.FirstToForget([](const NetID& n) { return n.GUID1 != 1; }), Node(1).NETID);
  EXPECT_EQ(table.FirstToForget([](const NetID& n) { return n.GUID1 == 2; }), Node(3).NETID);
  table.Erase(Node(2).NETID);
  table.Erase(Node(3).NETID);
  EXPECT_EQ(table.FirstToForget(none), Node(1).NETID);
  EXPECT_FALSE(table.FirstToForget([](const NetID&) { return true; }));
}

TEST(PeerNodeTable, FindsTheRunsOfOneInstanceInTableOrder) {
  PeerNodeTable table;
  table.Add(Node(1, 6), "A", 0);
  table.Add(Node(2), "B", 0);
  table.Add(Node(1, 4), "C", 0);
  EXPECT_EQ(table.SameInstance(Node(1, 9).NETID),
            (std::vector<NetID>{Node(1, 6).NETID, Node(1, 4).NETID}));
  table.Erase(Node(1, 6).NETID);
  EXPECT_EQ(table.SameInstance(Node(1, 9).NETID), std::vector<NetID>{Node(1, 4).NETID});
  const std::vector<NetIdRecord> list = table;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].UNIQUENETNAME, "B");
}

}  // namespace
}  // namespace wirelay
