/*
 * Tests the three wire formats: announcements (MakeRawICanDoPacket and ParseAnnouncement), data
 * packets (MakeRawDataPacket and ParseDataPacket) and acknowledgements (MakeRawAckPacket and
 * ParseAckPacket). Each has a fixed header, 68, 108 and 60 bytes respectively, followed by
 * variable parts. Each variable part is located by a pair of 16-bit positions in the header,
 * counted from 1 and inclusive, so an empty part has its end one below its start. The tests trace
 * exact lengths and positions, round trips, and the limits each builder or parser enforces.
 */
#include "transport/packet_formats.h"

#include <gtest/gtest.h>

#include <array>

#include "transport/byte_order.h"

namespace wirelay {
namespace {

// The sender identity for every packet built here; tests compare it after parsing and read it from
// header offset 24.
const NetID kFrom{100010, -7, 3, 2376, 2326};

// Errors-only, so the captured lines are just the error lines, which the tests count: one per
// refusal or truncation.
struct QuietLog {
  std::vector<std::string> lines;
  Log log{[this](std::string_view line) { lines.emplace_back(line); }};
  QuietLog() { log.SetErrorsOnly(true); }
};

// Hands a parser only the first n bytes, so it sees the packet's own length rather than the whole
// buffer.
std::span<const std::uint8_t> Bytes(const std::vector<std::uint8_t>& v, std::size_t n) {
  return std::span(v.data(), n);
}

TEST(AnnouncementFormat, LaysOutTheWorkedExample) {
  QuietLog q;
  std::vector<std::uint8_t> buffer(kMaxICanDoPacketSize);
  const Announcement content{kICanDo, kFrom, {"Chat", "Files"}, "PC1", "Ada"};
  // Trace: the 68-byte header, then "Chat,Files," at 69..79, "PC1" at 80..82 and "Ada" at 83..85,
  // giving 85 bytes. Every service name is followed by a comma.
  const std::size_t length = MakeRawICanDoPacket(buffer, content, q.log);
  // "Chat,Files," + "PC1" + "Ada"
  EXPECT_EQ(length, 68u + 11 + 3 + 3);
  EXPECT_EQ(GetI32(buffer, 0), 12);
  EXPECT_EQ(GetI32(buffer, 4), kICanDo);
  EXPECT_EQ(GetI32(buffer, 8), static_cast<std::int32_t>(length));
  // The position pairs sit at offsets 40 (net name), 44 (services) and 48 (description); each pair
  // is a start and an end.
  EXPECT_EQ(GetI16(buffer, 44), 69);  // SERVICENAME1
  EXPECT_EQ(GetI16(buffer, 46), 79);
  EXPECT_EQ(GetI16(buffer, 40), 80);  // FROMNETNAME1
  EXPECT_EQ(GetI16(buffer, 42), 82);
  EXPECT_EQ(GetI16(buffer, 48), 83);  // DESCRIPTION1
  EXPECT_EQ(GetI16(buffer, 50), 85);
  EXPECT_EQ(GetU32(buffer, 52), 0u);
  EXPECT_EQ(buffer[56], ' ');
  EXPECT_EQ(NetID::ReadFrom(buffer, 24), kFrom);

  const auto parsed = ParseAnnouncement(Bytes(buffer, length));
  ASSERT_TRUE(parsed.packet) << parsed.error;
  EXPECT_EQ(parsed.packet->services, (std::vector<std::string>{"Chat", "Files"}));
  EXPECT_EQ(parsed.packet->FROMNETNAME, "PC1");
  EXPECT_EQ(parsed.packet->DESCRIPTION, "Ada");
  EXPECT_EQ(parsed.packet->FROMNETID, kFrom);
  EXPECT_EQ(parsed.packet->PACKETTYPE, kICanDo);
}

TEST(AnnouncementFormat, WithoutServicesTheNameStartsRightAfterTheHeader) {
  QuietLog q;
  std::vector<std::uint8_t> buffer(kMaxICanDoPacketSize);
  // With no services the pair is 69..68 (empty), and the name begins at 69.
  MakeRawICanDoPacket(buffer, {kICanDoNRN, kFrom, {}, "PC1", ""}, q.log);
  EXPECT_EQ(GetI16(buffer, 44), 69);
  EXPECT_EQ(GetI16(buffer, 46), 68);
  EXPECT_EQ(GetI16(buffer, 40), 69);
}

TEST(AnnouncementFormat, ServiceListStopsBefore1024Bytes) {
  QuietLog q;
  std::vector<std::uint8_t> buffer(kMaxICanDoPacketSize);
  // Names of 80 characters take 81 bytes with their comma: twelve fit, the
  // thirteenth would pass 1024.
  std::vector<std::string> services;
  // 13 names of 81 bytes would reach 1053; 12 take 972, so the builder stops after twelve and logs
  // one error line.
  for (char c = 'a'; c < 'a' + 13; ++c) services.push_back(std::string(80, c));
  const std::size_t length = MakeRawICanDoPacket(
      buffer, {kICanDo, kFrom, services, std::string(80, 'N'), std::string(80, 'D')}, q.log);
  EXPECT_LE(length, kMaxICanDoPacketSize);
  const auto parsed = ParseAnnouncement(Bytes(buffer, length));
  ASSERT_TRUE(parsed.packet);
  EXPECT_EQ(parsed.packet->services.size(), 12u);
  ASSERT_EQ(q.lines.size(), 1u);
  EXPECT_EQ(q.lines[0],
            "[NetDLL]  MakeRawICanDoPacket() : ERROR - The string of services exceeds the "
            "maximum length of 1024. Some services will not be sent.");
}

TEST(AnnouncementFormat, ReceiverKeepsAtMost80CharactersOfEachName) {
  // A hand-made announcement with a 100-character service name.
  const std::string list = std::string(100, 's') + ",x,";
  // Hand-built: the list "sss…s,x," (103 bytes) occupies 69..171, and name and description are
  // both 172..171, which is empty.
  std::vector<std::uint8_t> p(68 + list.size(), ' ');
  PutI32(p, 0, 12);
  PutI32(p, 4, kICanDoBack);
  PutI32(p, 8, static_cast<std::int32_t>(p.size()));
  std::copy(list.begin(), list.end(), p.begin() + 68);
  PutI16(p, 44, 69);
  PutI16(p, 46, static_cast<std::int16_t>(68 + list.size()));
  PutI16(p, 40, static_cast<std::int16_t>(68 + list.size() + 1));  // empty name
  PutI16(p, 42, static_cast<std::int16_t>(68 + list.size()));
  PutI16(p, 48, static_cast<std::int16_t>(68 + list.size() + 1));
  PutI16(p, 50, static_cast<std::int16_t>(68 + list.size()));
  const auto parsed = ParseAnnouncement(p);
  ASSERT_TRUE(parsed.packet) << parsed.error;
  EXPECT_EQ(parsed.packet->services, (std::vector<std::string>{std::string(80, 's'), "x"}));
}

// An announcement whose service list holds `list` as it came off the wire.
std::vector<std::uint8_t> AnnouncementWithList(const std::string& list) {
  std::vector<std::uint8_t> p(68 + list.size(), ' ');
  PutI32(p, 0, 12);
  PutI32(p, 4, kICanDoBack);
  PutI32(p, 8, static_cast<std::int32_t>(p.size()));
  std::copy(list.begin(), list.end(), p.begin() + 68);
  const auto end = static_cast<std::int16_t>(68 + list.size());
  PutI16(p, 44, 69);
  PutI16(p, 46, end);
  // Both pairs start one past the list's end and end at it, making name and description empty.
  for (std::size_t pair : {40u, 48u}) {  // empty name and description
    PutI16(p, pair, static_cast<std::int16_t>(end + 1));
    PutI16(p, pair + 2, end);
  }
  return p;
}

// Only names ended by a comma count: the sender ends every name with one, so
// bytes after the last comma are a cut-off or foreign tail, not a service.
TEST(AnnouncementFormat, ServiceListSplitsIntoTheNamesEndedByAComma) {
  struct Case {
    std::string list;
    std::vector<std::string> names;
  };
  // A tail with no closing comma is dropped, an empty entry between commas is kept as "", and
  // blanks before a comma are dropped ("Chat ," gives "Chat").
  const Case cases[] = {
      {"", {}},
      {"Chat", {}},
      {"Chat,", {"Chat"}},
      {"Chat,Files,", {"Chat", "Files"}},
      {"Chat,Fi", {"Chat"}},
      {"Chat,Files,   ", {"Chat", "Files"}},
      {",", {""}},
      {"Chat,,Files,", {"Chat", "", "Files"}},
      {"Chat ,", {"Chat"}},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseAnnouncement(AnnouncementWithList(c.list));
    ASSERT_TRUE(parsed.packet) << parsed.error;
    EXPECT_EQ(parsed.packet->services, c.names) << '"' << c.list << '"';
  }
}

TEST(DataFormat, PayloadOfMinusOneIsTheClippedDataAndIsWrittenBack) {
  QuietLog q;
  std::vector<std::uint8_t> buffer(kMaxDataPacketSize);
  PACKET packet;
  packet.BINDATA = "abc" + std::string(50, ' ');
  // BINDATALEN -1 means BINDATA with its trailing blanks clipped, here "abc", and the builder
  // writes that length, 3, back into the record.
  packet.BINDATALEN = -1;
  packet.TONETNAME = "PC2";
  packet.SERVICENAME = "Chat";
  const DataPacketStamp stamp{kFrom, "PC1", 42, {72687, 101}, kNoUnackedPacket};
  const std::int32_t length = MakeRawDataPacket(buffer, packet, stamp, q.log);
  EXPECT_EQ(packet.BINDATALEN, 3);
  // Trace: 108 + "PC2" at 109..111 + "Chat" at 112..115 + "abc" at 116..118 + "PC1" at 119..121,
  // giving 121.
  EXPECT_EQ(length, 108 + 3 + 4 + 3 + 3);
  EXPECT_EQ(GetI16(buffer, 40), 109);  // TONETNAME1, always 109
  EXPECT_EQ(GetI16(buffer, 48), 116);  // BINDATA1
  EXPECT_EQ(GetI16(buffer, 50), 118);
  EXPECT_EQ(GetI16(buffer, 56), 119);  // FROMNETNAME: the local name, as the record's is blank
}

TEST(DataFormat, EmptyPartsWithAThreeCharacterSenderMake111Bytes) {
  QuietLog q;
  std::vector<std::uint8_t> buffer(kMaxDataPacketSize);
  PACKET packet;
  // The record's own FROMNETNAME is set, so it is used in place of the local name "PC1"; it alone
  // follows the header, at 109..111.
  packet.FROMNETNAME = "PC9";
  const std::int32_t length = MakeRawDataPacket(buffer, packet, {kFrom, "PC1", 1, {}, 0}, q.log);
  EXPECT_EQ(length, 111);
  for (std::size_t pair : {40u, 44u, 48u}) {
    EXPECT_EQ(GetI16(buffer, pair), 109) << pair;
    EXPECT_EQ(GetI16(buffer, pair + 2), 108) << pair;
  }
  EXPECT_EQ(GetI16(buffer, 56), 109);
  EXPECT_EQ(GetI16(buffer, 58), 111);
  EXPECT_EQ(buffer[100], ' ');  // reserved
}

TEST(DataFormat, RoundTripsEveryField) {
  QuietLog q;
  std::vector<std::uint8_t> buffer(kMaxDataPacketSize);
  PACKET packet;
  packet.COMMAND = 7;
  packet.BINDATA.resize(kMaxBinData);
  for (std::size_t i = 0; i < kMaxBinData; ++i) {
    // Mixing in i / 256 makes bytes 256 apart differ, so a shifted or repeated block would not
    // compare equal.
    packet.BINDATA[i] = static_cast<char>(i * 31 + i / 256);  // a byte out of place shows
  }
  packet.BINDATALEN = static_cast<std::int32_t>(kMaxBinData);
  // Non-ASCII, so the name's byte length exceeds its character count and position arithmetic in
  // bytes is exercised.
  packet.TONETNAME = "Empfänger";
  packet.FROMNETNAME = "Sender";
  packet.SERVICENAME = "Tarnwick_BureauTelegraph1";
  packet.PACKETNUMBER = 2;
  packet.SETNUMBER = 9;
  packet.OPTIONS = kOrderedSet | kLastOfSet;
  packet.TOTHREAD = 11;
  packet.FROMTHREAD = 12;
  // A PACKETID near the top of the 32-bit range shows that the id round trips without sign or
  // width loss.
  const DataPacketStamp stamp{kFrom, "PC1", 4294967290u, {80000, 360000}, 5};
  const std::int32_t length = MakeRawDataPacket(buffer, packet, stamp, q.log);
  ASSERT_GT(length, 0);
  EXPECT_LE(static_cast<std::size_t>(length), kMaxDataPacketSize);

  const auto parsed = ParseDataPacket(Bytes(buffer, static_cast<std::size_t>(length)));
  ASSERT_TRUE(parsed.packet) << parsed.error;
  const DataPacketView& d = *parsed.packet;
  EXPECT_EQ(d.FROMNETID, kFrom);
  EXPECT_EQ(d.TONETNAME, "Empfänger");
  EXPECT_EQ(d.FROMNETNAME, "Sender");
  EXPECT_EQ(d.SERVICENAME, "Tarnwick_BureauTelegraph1");
  EXPECT_TRUE(std::string(d.BINDATA.begin(), d.BINDATA.end()) == packet.BINDATA);
  EXPECT_EQ(d.COMMAND, 7);
  EXPECT_EQ(d.PACKETNUMBER, 2);
  EXPECT_EQ(d.SETNUMBER, 9);
  EXPECT_EQ(d.OPTIONS, kOrderedSet | kLastOfSet);
  EXPECT_EQ(d.TOTHREAD, 11);
  EXPECT_EQ(d.FROMTHREAD, 12);
  EXPECT_EQ(d.PACKETID, 4294967290u);
  EXPECT_EQ(d.SENTDATE, 80000);
  EXPECT_EQ(d.SENTTIME, 360000);
  EXPECT_EQ(d.LOWESTUNACKPACKETID, 5u);
}

// BINDATA is a blank-filled field of 16384 bytes: any length up to that is
// carried, with blanks past what the caller set.
TEST(DataFormat, BinDataLenUpToTheFieldIsCarriedAndBeyondIsRefused) {
  QuietLog q;
  const std::int32_t max = static_cast<std::int32_t>(kMaxBinData);
  // Cases: held shorter than length is blank-padded; empty held with max length is all blanks;
  // held longer than the field is cut at max; -2 and max + 1 are refused with -22.
  const struct {
    std::string held;
    std::int32_t length;
    std::int32_t result;  // the payload's size, or the code
    std::string payload_start;
  } cases[] = {
      {"abc", 3, 3, "abc"},   {"abc", 7, 7, "abc    "},
      {"", max, max, "    "}, {std::string(kMaxBinData + 10, 'x'), max, max, "xxxx"},
      {"abc", -2, -22, ""},   {std::string(kMaxBinData + 10, 'x'), max + 1, -22, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<std::uint8_t> buffer;
    PACKET packet;
    packet.BINDATA = c.held;
    packet.BINDATALEN = c.length;
    const std::int32_t length = MakeRawDataPacket(buffer, packet, {kFrom, "PC1", 1, {}, 0}, q.log);
    if (c.result < 0) {
      EXPECT_EQ(length, c.result);
      continue;
    }
    const auto parsed = ParseDataPacket(Bytes(buffer, static_cast<std::size_t>(length)));
    ASSERT_TRUE(parsed.packet) << parsed.error;
    const std::string payload(parsed.packet->BINDATA.begin(), parsed.packet->BINDATA.end());
    EXPECT_EQ(payload.size(), static_cast<std::size_t>(c.result));
    EXPECT_EQ(payload.substr(0, c.payload_start.size()), c.payload_start);
    // Everything past the bytes that held supplied must be blank.
    EXPECT_EQ(payload.find_first_not_of(' ', std::min(c.held.size(), payload.size())),
              std::string::npos);
  }
  EXPECT_EQ(q.lines.size(), 2u);  // one error line per refusal
}

// Receivers drop a data packet of the header alone; the sender refuses to
// build one, rather than resend it for ever.
TEST(DataFormat, APacketOfTheHeaderAloneIsRefused) {
  QuietLog q;
  std::vector<std::uint8_t> buffer;
  PACKET blank;
  // Blank names and a blank local name leave only the header, which is refused with -22 and one
  // error line.
  blank.TONETNAME = "   ";
  EXPECT_EQ(MakeRawDataPacket(buffer, blank, {kFrom, "  ", 1, {}, 0}, q.log), -22);
  EXPECT_EQ(q.lines.size(), 1u);

  PACKET one_blank_byte = blank;
  one_blank_byte.BINDATALEN = 1;
  const std::int32_t length =
      MakeRawDataPacket(buffer, one_blank_byte, {kFrom, "", 1, {}, 0}, q.log);
  // One payload byte, even a blank, is enough for both the builder and the parser to accept the
  // packet.
  ASSERT_EQ(length, static_cast<std::int32_t>(kDataHeaderLen) + 1);
  EXPECT_TRUE(ParseDataPacket(Bytes(buffer, static_cast<std::size_t>(length))).packet);
}

TEST(AckFormat, ThreeEntriesRoundTrip) {
  std::vector<std::uint8_t> buffer(kMaxAckPacketSize);
  const AckPacket ack{
      kFrom, 17, {{kReceivedBase, 1, 10}, {kReceivedRange, 12, 12}, {kRequestRange, 11, 11}}};
  const std::size_t length = MakeRawAckPacket(buffer, ack);
  // Three entries take 27 bytes, nine each, placed at 61..87 after the 60-byte header.
  EXPECT_EQ(length, 60u + 27);
  EXPECT_EQ(GetI16(buffer, 40), 61);
  EXPECT_EQ(GetI16(buffer, 42), 87);
  const auto parsed = ParseAckPacket(Bytes(buffer, length));
  ASSERT_TRUE(parsed.packet) << parsed.error;
  EXPECT_EQ(parsed.packet->entries, ack.entries);
  EXPECT_EQ(parsed.packet->LOWESTUNACKPACKETID, 17u);
  EXPECT_EQ(parsed.packet->FROMNETID, kFrom);
}

TEST(AckFormat, AtMostAThousandEntriesGoInOnePacket) {
  std::vector<std::uint8_t> buffer(kMaxAckPacketSize);
  AckPacket ack{kFrom, 0, std::vector<AckEntry>(1500, AckEntry{kReceivedRange, 1, 2})};
  // 1500 entries are cut to a thousand, which at nine bytes each fill the packet to
  // kMaxAckPacketSize.
  EXPECT_EQ(MakeRawAckPacket(buffer, ack), kMaxAckPacketSize);
}

}  // namespace
}  // namespace wirelay
