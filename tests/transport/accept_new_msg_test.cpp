/*
 * Tests that n_acceptNewMsg hands announcement, data and ack packets to their receivers, and drops
 * malformed ones with a return code and one error line. Well-formed packets come from the raw
 * packet makers. Malformed ones are those packets with header fields overwritten at fixed offsets:
 * version at 0, type at 4, declared length at 8. Each call through Accept clears the captured log
 * first, so the lines checked belong to that packet alone.
 */
#include <gtest/gtest.h>

#include "support/test_environment.h"
#include "support/transport_access.h"
#include "transport/byte_order.h"

namespace wirelay {
namespace {

using testing_support::Ip;
using testing_support::NodeFixture;

// The sender of every packet built here; its net name "PC2" is what PeerNodes shows once the
// announcement is taken.
const NetID kPeer{200000, 5, 1, 2377, 2327};

// The buffer starts at the largest size an announcement can have and is cut to the length the
// maker reports. The log passed is a separate one, not the node's captured log.
std::vector<std::uint8_t> Announcement_() {
  Log quiet{nullptr};
  std::vector<std::uint8_t> p(kMaxICanDoPacketSize);
  p.resize(MakeRawICanDoPacket(p, {kICanDo, kPeer, {"Chat"}, "PC2", "Bob"}, quiet));
  return p;
}
std::vector<std::uint8_t> Data() {
  Log quiet{nullptr};
  std::vector<std::uint8_t> p(kMaxDataPacketSize);
  PACKET packet;
  packet.SERVICENAME = "Chat";
  packet.BINDATA = "hello";
  packet.BINDATALEN = 5;
  // A data packet for the service "Chat" carrying the 5 bytes "hello".
  p.resize(static_cast<std::size_t>(MakeRawDataPacket(p, packet, {kPeer, "PC2", 1, {}, 0}, quiet)));
  return p;
}
// `entries` identical received-range entries. In the dispatch test, 3 entries raise
// DATAPACKETSACKED by 3.
std::vector<std::uint8_t> Ack(std::size_t entries) {
  std::vector<std::uint8_t> p(kMaxAckPacketSize);
  p.resize(MakeRawAckPacket(p, {kPeer, 0, std::vector<AckEntry>(entries, {kReceivedRange, 1, 1})}));
  return p;
}

class AcceptNewMsgTest : public ::testing::Test {
 protected:
  std::int32_t Accept(const std::vector<std::uint8_t>& packet) {
    node.lines.clear();
    return TransportTestAccess::n_acceptNewMsg(*transport, "DataGram", packet, Ip("10.0.0.2"));
  }

  NodeFixture node;
  std::unique_ptr<Transport> transport = node.Start({"/netdlllogerrors"});
};

TEST_F(AcceptNewMsgTest, DispatchesEachTypeToItsReceiver) {
  EXPECT_EQ(Accept(Announcement_()), 0);
  ASSERT_EQ(transport->PeerNodes().size(), 1u);
  EXPECT_EQ(transport->PeerNodes()[0].UNIQUENETNAME, "PC2");
  // No local service named "Chat" exists in this transport, so the data packet is counted as
  // received yet returns -17.
  EXPECT_EQ(Accept(Data()), -17);  // no local service takes it
  EXPECT_TRUE(node.Logged("Received a packet for a local service that does not exist."));
  EXPECT_EQ(Accept(Ack(3)), 0);
  EXPECT_EQ(transport->counters().DATAPACKETSRECEIVED, 1u);
  EXPECT_EQ(transport->counters().ACKPACKETSRECEIVED, 1u);
  EXPECT_EQ(transport->counters().DATAPACKETSACKED, 3u);
}

// Each malformed packet is dropped with its code and error line, and no
// receiver sees it.
TEST_F(AcceptNewMsgTest, DropsMalformedPacketsWithTheirErrorLines) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> packet;
    std::int32_t code;
    const char* line;
  };
  auto with = [](std::vector<std::uint8_t> p, auto change) {
    change(p);
    return p;
  };
  // A header of exactly 24 bytes, with version 12, the data type and a declared length that
  // matches. It is still rejected as too short.
  std::vector<std::uint8_t> exactly_24(24, ' ');
  PutI32(exactly_24, 0, 12);
  PutI32(exactly_24, 4, kDataPacket);
  PutI32(exactly_24, 8, 24);

  const Case cases[] = {
      {"empty",
       {},
       -7,
       "n_acceptNewMsg() : New Msg. The Data is too short. Recieved = 0 Min size should be = 24"},
      {"24 bytes", exactly_24, -7, "Recieved = 24 Min size should be = 24"},
      {"version 11", with(Data(), [](auto& p) { PutI32(p, 0, 11); }), -25,
       "Incompatable packet version received from IP = 10.0.0.2 PacketType = 10 CompatableVersion "
       "received = 11 should be 12"},
      {"type 4", with(Data(), [](auto& p) { PutI32(p, 4, 4); }), -9,
       "n_acceptNewMsg() : Unknown PacketType. PacketType = 4 From IP = 10.0.0.2 on local socket = "
       "DataGram"},
      {"announcement length lies", with(Announcement_(), [](auto& p) { PutI32(p, 8, 999); }), -11,
       "n_acceptCanDoTypePacket() : Sent and received bytes are different. Sent = 999 Received = "},
      {"announcement shorter than its header",
       with(Announcement_(),
            [](auto& p) {
              // The declared length is kept equal to the new size, so only the announcement
              // minimum of 68 fails.
              p.resize(40);
              PutI32(p, 8, 40);
            }),
       -7, "n_acceptCanDoTypePacket() : The Data is too short. Recieved = 40 Min = 68"},
      {"announcement name past the end",
       with(Announcement_(),
            [](auto& p) { PutI16(p, 42, static_cast<std::int16_t>(p.size() + 1)); }),
       -7, "n_acceptCanDoTypePacket() : Position pair outside the packet. FROMNETNAME1"},
      {"announcement negative position", with(Announcement_(), [](auto& p) { PutI16(p, 44, -5); }),
       -7, "SERVICENAME1 = -5"},
      {"data of 108 bytes",
       with(Data(),
            [](auto& p) {
              // 108 bytes is the stated minimum, yet the packet is rejected, so a data packet must
              // be longer than 108.
              p.resize(108);
              PutI32(p, 8, 108);
            }),
       -7, "n_AcceptDataPacket() : The Data is too short. Recieved = 108 Min = 108"},
      {"data length lies", with(Data(), [](auto& p) { PutI32(p, 8, 16000); }), -11,
       "n_AcceptDataPacket() : Sent bytes and received bytes are different. Sent = 16000"},
      {"data payload past the end", with(Data(), [](auto& p) { PutI16(p, 50, 30000); }), -7,
       "BINDATA2 = 30000"},
      {"data part reversed", with(Data(), [](auto& p) { PutI16(p, 42, 100); }), -7,
       "TONETNAME1 = 109 TONETNAME2 = 100"},
      {"ack of 60 bytes",
       with(Ack(1),
            [](auto& p) {
              p.resize(60);
              PutI32(p, 8, 60);
            }),
       -7, "n_acceptAckPacket() : The Data is too short. Recieved = 60 Min = 60"},
      {"ack of 61 bytes",
       with(Ack(1),
            [](auto& p) {
              // 61 - 60 = 1 byte beyond the ack header is no whole number of entries, so the
              // packet gets -11 rather than -7.
              p.resize(61);
              PutI32(p, 8, 61);
            }),
       -11,
       "n_acceptAckPacket() : Error: (p_size - NET:ACKHeaderLen) mod NET:AckDataLen <> 0 (p_size - "
       "NET:ACKHeaderLen) = 1"},
      {"ack length lies", with(Ack(2), [](auto& p) { PutI32(p, 8, 1); }), -11,
       "n_acceptAckPacket() : Sent bytes and received bytes are different. Sent = 1 Received = 78"},
      {"ack entries past the end", with(Ack(2), [](auto& p) { PutI16(p, 40, 62); }), -7,
       "n_acceptAckPacket() : Position pair outside the packet. BINDATA1 = 62"},
  };
  // Each case must return its code and log exactly one line; on a mismatch the first captured line
  // is printed beside the wanted one.
  for (const Case& c : cases) {
    EXPECT_EQ(Accept(c.packet), c.code) << c.what;
    EXPECT_TRUE(node.Logged(c.line)) << c.what << "\n  want: " << c.line
                                     << "\n  got:  " << (node.lines.empty() ? "" : node.lines[0]);
    EXPECT_EQ(node.lines.size(), 1u) << c.what;
  }
  // No peer was added and neither counter moved, so no malformed packet reached a receiver.
  EXPECT_TRUE(transport->PeerNodes().empty());
  EXPECT_EQ(transport->counters().DATAPACKETSRECEIVED, 0u);
  EXPECT_EQ(transport->counters().ACKPACKETSRECEIVED, 0u);
}

}  // namespace
}  // namespace wirelay
