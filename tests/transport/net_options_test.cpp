/*
 * NetOptions takes an option code and a caller buffer, reading its input from the buffer and
 * writing any answer back into it, blank-padded. The Options helper fills a blank buffer of the
 * chosen size with the input and returns both the result code and the whole buffer afterwards, so
 * tests see exactly what was written. The tests cover settings locked while active, queries
 * refused while inactive, number validation, names and descriptions, version padding, logging
 * flags, the stats record layout and NetCloseAll.
 */
#include <gtest/gtest.h>

#include "support/test_environment.h"
#include "support/transport_access.h"
#include "transport/byte_order.h"

namespace wirelay {
namespace {

using testing_support::NodeFixture;

// Calls NetOptions with a buffer of `size` bytes holding `input`.
struct Call {
  std::int32_t result;
  std::string output;
};
// Input longer than the buffer is cut to it, and the rest stays blank, matching the blank-filled
// fields NetOptions reads.
Call Options(Transport& t, std::int32_t code, std::string input = "", std::size_t size = 100) {
  std::string buffer(size, ' ');
  buffer.replace(0, std::min(input.size(), size), input.substr(0, size));
  const std::int32_t result = t.NetOptions(code, std::span<char>(buffer.data(), buffer.size()));
  return {result, buffer};
}
// On an all-blank string, find_last_not_of returns npos, and npos + 1 wraps to 0, so everything is
// erased and the result is "".
std::string Clipped(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }

class NetOptionsTest : public ::testing::Test {
 protected:
  NodeFixture node;
  // Started with errors-only logging, so the refusal lines checked below reach the log.
  std::unique_ptr<Transport> transport = node.Start({"/netdlllogerrors"});
};

TEST_F(NetOptionsTest, SocketSettingsAreRefusedWhileActiveAndKeptUnchanged) {
  struct Case {
    std::int32_t set_code, get_code;
    const char* line;
  };
  const Case cases[] = {
      {kNetSetDgPort, kNetGetDgPort,
       "NET:SETDGPORT : DLL is active, you can't change this when the DLL is active."},
      {kNetSetSPort, kNetGetSPort,
       "NET:SETSPORT : DLL is active, you can't change this when the DLL is active."},
      {kNetSetMaxInstances, kNetGetMaxInstances,
       "NET:SETMAXINSTANCES : DLL is active, you can't change this when the DLL is active."},
  };
  // MarkActive sets the active state without starting any networking, so the locked settings can
  // be tested in isolation.
  TransportTestAccess::MarkActive(*transport, true);
  for (const Case& c : cases) {
    // The value is read before the refused set, so the later comparison proves the refusal changed
    // nothing.
    const std::string before = Options(*transport, c.get_code).output;
    EXPECT_EQ(Options(*transport, c.set_code, "3000").result, -2) << c.line;
    EXPECT_TRUE(node.Logged(c.line)) << c.line;
    EXPECT_EQ(Options(*transport, c.get_code).output, before) << c.line;
  }
  // The net name is locked while active too, and stays "pc1".
  EXPECT_EQ(Options(*transport, kNetSetNetName, "other").result, -2);
  EXPECT_EQ(transport->NetName(), "pc1");
}

TEST_F(NetOptionsTest, QueriesOfTheRunningNodeAreRefusedBeforeItIsActive) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {kNetGetNetName, "NET:GETNETNAME : DLL Not Active"},
      {kNetGetHostName, "NET:GETHOSTNAME : DLL Not Active"},
      {kNetGetHostIpList, "NET:GETHOSTIPLIST : DLL Not Active"},
      {kNetGetSInstance, "NET:GETSINSTANCE : DLL Not Active"},
      {kNetGetDgInstance, "NET:GETDGINSTANCE : DLL Not Active"},
      {kNetDnsLookup, "NET:DNSLOOKUP : DLL Not Active"},
  };
  for (const auto& [code, line] : cases) {
    // The buffer starts as "left over", yet the expected output is all blanks, so a refused query
    // blanks the buffer rather than echoing its input.
    const Call call = Options(*transport, code, "left over");
    EXPECT_EQ(call.result, -1) << line;
    EXPECT_EQ(call.output, std::string(100, ' ')) << line;
    EXPECT_TRUE(node.Logged(line)) << line;
  }
  // Setting the inactive-service timer is also refused while inactive, and the timer keeps its
  // value of 800.
  EXPECT_EQ(Options(*transport, kNetSetInactiveServiceTimer, "500").result, -1);
  EXPECT_EQ(Clipped(Options(*transport, kNetGetInactiveServiceTimer).output), "800");
}

TEST_F(NetOptionsTest, QueriesAnswerOnceActive) {
  TransportTestAccess::MarkActive(*transport, true);
  EXPECT_EQ(Clipped(Options(*transport, kNetGetNetName).output), "pc1");
  EXPECT_EQ(Clipped(Options(*transport, kNetGetHostName).output), "pc1");
  EXPECT_EQ(Clipped(Options(*transport, kNetGetHostIpList).output),
            "127.0.1.1 127.0.0.1 192.168.7.20");
  // The lookup works in both directions against the fixture host; an unknown name answers a blank
  // buffer.
  EXPECT_EQ(Clipped(Options(*transport, kNetDnsLookup, "peer.example").output), "10.1.2.3");
  EXPECT_EQ(Clipped(Options(*transport, kNetDnsLookup, "10.1.2.3").output), "peer.example");
  EXPECT_EQ(Clipped(Options(*transport, kNetDnsLookup, "nowhere").output), "");
  EXPECT_EQ(Options(*transport, kNetSetInactiveServiceTimer, "500").result, 0);
  EXPECT_EQ(Clipped(Options(*transport, kNetGetInactiveServiceTimer).output), "500");
}

TEST_F(NetOptionsTest, PortsSetBeforeStartShowInTheNetId) {
  EXPECT_EQ(Options(*transport, kNetSetDgPort, "2230").result, 0);
  EXPECT_EQ(Options(*transport, kNetSetSPort, "2240").result, 0);
  EXPECT_EQ(Clipped(Options(*transport, kNetGetDgPort).output), "2230");
  // With a 16-byte buffer, the answer is the binary NetID, read back from offset 0 and compared
  // with the transport's own.
  const Call id = Options(*transport, kNetGetNetId, "", 16);
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(id.output.data()), 16);
  const NetID net_id = NetID::ReadFrom(bytes, 0);
  EXPECT_EQ(net_id, transport->LocalNetID());
  EXPECT_EQ(net_id.SPORT, 2240);
  EXPECT_EQ(net_id.DGPORT, 2230);
  EXPECT_EQ(net_id.RUNID, 1);
}

TEST_F(NetOptionsTest, BadNumbersAreRefusedWithALineAndChangeNothing) {
  // Non-numbers, an empty value, trailing letters, and the out-of-range 70000, 0 and -5 are each
  // refused with -22.
  for (const char* bad : {"abc", "", "70000", "0", "-5", "12x"}) {
    EXPECT_EQ(Options(*transport, kNetSetDgPort, bad).result, -22) << bad;
  }
  EXPECT_TRUE(node.Logged("NetOptions() : Code 14 : Bad value = [abc]"));
  // Every refusal leaves the port at its value of 2326.
  EXPECT_EQ(transport->LocalNetID().DGPORT, 2326);
  EXPECT_EQ(Options(*transport, kNetSetMaxInstances, "lots").result, -22);
  EXPECT_EQ(Clipped(Options(*transport, kNetGetMaxInstances).output), "5");
}

TEST_F(NetOptionsTest, NamesAndDescriptions) {
  // Trailing blanks are clipped from the name, and a 90-character name is kept as its first 80.
  EXPECT_EQ(Options(*transport, kNetSetNetName, "Reception   ").result, 0);
  EXPECT_EQ(transport->NetName(), "Reception");
  EXPECT_EQ(Options(*transport, kNetSetNetName, std::string(90, 'n')).result, 0);
  EXPECT_EQ(transport->NetName(), std::string(80, 'n'));

  // A temporary description shows in queries but leaves the stored one as it was; only
  // kNetSetDescription writes the store.
  EXPECT_EQ(Options(*transport, kNetSetTempDescription, "Temp").result, 0);
  EXPECT_EQ(Clipped(Options(*transport, kNetGetDescription).output), "Temp");
  EXPECT_EQ(node.store.ReadString("Description").value, "Ada Lovelace");
  EXPECT_EQ(Options(*transport, kNetSetDescription, "Kept").result, 0);
  EXPECT_EQ(node.store.ReadString("Description").value, "Kept");
}

TEST_F(NetOptionsTest, VersionIsBlankPaddedToTheBuffer) {
  const Call call = Options(*transport, kNetGetVersion, "", 20);
  EXPECT_EQ(call.output, "1.0 Beta 15a        ");
  // A 3-byte buffer gets just the first three characters, with no terminator or padding.
  EXPECT_EQ(Options(*transport, kNetGetVersion, "", 3).output, "1.0");
}

TEST_F(NetOptionsTest, LoggingCodes) {
  EXPECT_EQ(Options(*transport, kNetSetLogAll, "1").result, 0);
  EXPECT_TRUE(transport->log().LogAll());
  // Switching to errors-only turns log-all off, so the two modes do not combine.
  EXPECT_EQ(Options(*transport, kNetSetLogErrors, "1").result, 0);
  EXPECT_FALSE(transport->log().LogAll());
  EXPECT_TRUE(transport->log().ErrorsOnly());

  NodeFixture verbose;
  auto t = verbose.Start({"/netdlllog"});
  // Log-off turns logging off only when its data is blank; here "x" leaves it on.
  Options(*t, kNetSetLogOff, "x");  // non-blank data leaves logging on
  EXPECT_TRUE(t->log().LogOn());
  Options(*t, kNetSetLogOff, "");
  EXPECT_FALSE(t->log().LogOn());
}

TEST_F(NetOptionsTest, BackProtocolChangeWarnsAndIsKept) {
  // The change raises one message box saying it is unsupported, yet the new value is still kept
  // and reported back.
  EXPECT_EQ(Options(*transport, kNetSetBackProtocol, "1").result, 0);
  ASSERT_EQ(node.message_boxes.size(), 1u);
  EXPECT_EQ(node.message_boxes[0],
            "|Changing the Back Protocol is not supported in this version of the Wirelay DLL");
  EXPECT_EQ(Clipped(Options(*transport, kNetGetBackProtocol).output), "1");
}

TEST_F(NetOptionsTest, StatsRecordHasItsLayout) {
  transport->counters().BYTESSENT = 1234;
  transport->counters().DATAPACKETSACKED = 7;
  // The stats answer is a binary record of 433 bytes, checked at fixed byte offsets and then
  // decoded as a whole.
  const Call call = Options(*transport, kNetGetStats, "", 433);
  const auto stats = std::span(reinterpret_cast<const std::uint8_t*>(call.output.data()), 433);
  // Three local addresses at four bytes each give the 12 bytes at offset 100.
  EXPECT_EQ(GetU32(stats, 96), 3u);      // QLOCALIPS_SIZE
  EXPECT_EQ(GetU32(stats, 100), 12u);    // QLOCALIPS_BYTES
  EXPECT_EQ(GetU32(stats, 156), 1234u);  // BYTESSENT
  EXPECT_GT(GetU32(stats, 164), 0u);     // MEMORYBYTESUSED
  EXPECT_EQ(GetU32(stats, 200), 7u);     // DATAPACKETSACKED
  // The typed reading agrees with the layout.
  const OurNetStats read = DecodeOurNetStats(stats);
  EXPECT_EQ(read.tables.qLocalIPs, 3u);
  EXPECT_EQ(read.BYTESSENT, 1234u);
  EXPECT_EQ(read.DATAPACKETSACKED, 7u);
  // Code 36 answers with a leading "0 ", and code 999 leaves the caller's input in the buffer
  // untouched.
  EXPECT_EQ(Options(*transport, 36).output.substr(0, 2), "0 ");
  EXPECT_EQ(Options(*transport, 999, "keep").output.substr(0, 4), "keep");
}

TEST_F(NetOptionsTest, CloseAllEmptiesTheAddressTable) {
  // NetCloseAll returns 0, empties the local address table and logs both information lines.
  EXPECT_EQ(transport->NetCloseAll(), 0);
  EXPECT_TRUE(transport->LocalIPs().empty());
  EXPECT_TRUE(node.Logged("NetCloseAll() : Information: Closing All"));
  EXPECT_TRUE(node.Logged("NetCloseAll() : Information: Closing Sockets"));
}

}  // namespace
}  // namespace wirelay
