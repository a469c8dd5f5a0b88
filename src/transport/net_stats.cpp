/*
 * Packs the transport's table counts, byte and packet counters and process memory into a fixed
 * binary stats record, and unpacks it again. Each table takes an 8-byte slot in a fixed order, a
 * count followed by that count times a per-table record size. The other values sit at fixed
 * offsets, and any byte not written stays zero. ReadOurNetStats fetches the record through
 * NetOptions and decodes it.
 */
#include "transport/net_stats.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "transport/byte_order.h"
#include "transport/transport.h"

namespace wirelay {

namespace {

// The tables in the order of the record, each a count and the count times the
// record size the classic tables had.
struct TableField {
  // A member pointer picks the count out of TableCounts, so encoding and decoding share one loop
  // over this list.
  std::uint32_t TableCounts::*count;
  std::uint32_t record_size;
};
// Table i takes bytes i*8 to i*8+7; qInMsg is fourth from zero, so with 3 messages offset 32 holds
// 3 and offset 36 holds 3 * 16684 = 50052.
constexpr TableField kTables[] = {
    {&TableCounts::qNetID, 105},
    {&TableCounts::qNotify, 93},
    {&TableCounts::qLocalServices, 97},
    {&TableCounts::qNetServices, 179},
    {&TableCounts::qInMsg, 16684},
    {&TableCounts::qOrderInfo, 109},
    {&TableCounts::qListeningSockets, 66960},
    {&TableCounts::qSendingSockets, 41},
    {&TableCounts::qOutGoingPacketsList, 33},
    {&TableCounts::qOutGoingPacketsData, 16751},
    {&TableCounts::qReceivedPacketsList, 21},
    {&TableCounts::qReceivedPacketsBase, 20},
    {&TableCounts::qLocalIPs, 4},
};
// After the tables: the raw-socket layer's six tables, never opened here.
constexpr std::size_t kOutgoingNotSentAt = 152;
constexpr std::size_t kBytesSentAt = 156;
constexpr std::size_t kBytesReceivedAt = 160;
constexpr std::size_t kMemoryAt = 164;
// After QREMOTE's two; 204..432 are reserved, left zero.
constexpr std::uint32_t OurNetStats::*kPacketCounters[] = {
    &OurNetStats::DATAPACKETSSENT,
    &OurNetStats::DATAPACKETSRECEIVED,
    &OurNetStats::DATAPACKETSDUPLICATESRECEIVED,
    &OurNetStats::RESENTOUTGOINGPACKETS,
    &OurNetStats::ACKPACKETSRECEIVED,
    &OurNetStats::ACKPACKETSSENT,
    &OurNetStats::DATAPACKETSACKED};
// Seven counters of 4 bytes fill 176 to 203, in the order of kPacketCounters; 168 to 175 stay
// zero.
constexpr std::size_t kPacketCountersAt = 176;

}  // namespace

std::array<std::uint8_t, kOurNetStatsSize> EncodeOurNetStats(const TableCounts& tables,
                                                             const NetCounters& counters,
                                                             std::uint32_t memory_bytes_used) {
  OurNetStats stats;
  stats.tables = tables;
  stats.BYTESSENT = counters.BYTESSENT;
  stats.BYTESRECEIVED = counters.BYTESRECEIVED;
  stats.MEMORYBYTESUSED = memory_bytes_used;
  stats.DATAPACKETSSENT = counters.DATAPACKETSSENT;
  stats.DATAPACKETSRECEIVED = counters.DATAPACKETSRECEIVED;
  stats.DATAPACKETSDUPLICATESRECEIVED = counters.DATAPACKETSDUPLICATESRECEIVED;
  stats.RESENTOUTGOINGPACKETS = counters.RESENTOUTGOINGPACKETS;
  stats.ACKPACKETSRECEIVED = counters.ACKPACKETSRECEIVED;
  stats.ACKPACKETSSENT = counters.ACKPACKETSSENT;
  stats.DATAPACKETSACKED = counters.DATAPACKETSACKED;

  // Zero-filling keeps the reserved and unused ranges zero.
  std::array<std::uint8_t, kOurNetStatsSize> out{};
  for (std::size_t i = 0; i < std::size(kTables); ++i) {
    const std::uint32_t count = stats.tables.*kTables[i].count;
    PutU32(out, i * 8, count);
    // The second word is derived from the count and is not kept in OurNetStats.
    PutU32(out, i * 8 + 4, count * kTables[i].record_size);
  }
  PutU32(out, kOutgoingNotSentAt, stats.tables.outgoing_not_sent);
  PutU32(out, kBytesSentAt, stats.BYTESSENT);
  PutU32(out, kBytesReceivedAt, stats.BYTESRECEIVED);
  PutU32(out, kMemoryAt, stats.MEMORYBYTESUSED);
  for (std::size_t i = 0; i < std::size(kPacketCounters); ++i) {
    PutU32(out, kPacketCountersAt + i * 4, stats.*kPacketCounters[i]);
  }
  return out;
}

// Only the counts are read back; the derived byte sizes are skipped. The record must be long
// enough for the offsets used here.
OurNetStats DecodeOurNetStats(std::span<const std::uint8_t> record) {
  OurNetStats stats;
  for (std::size_t i = 0; i < std::size(kTables); ++i) {
    stats.tables.*kTables[i].count = GetU32(record, i * 8);
  }
  stats.tables.outgoing_not_sent = GetU32(record, kOutgoingNotSentAt);
  stats.BYTESSENT = GetU32(record, kBytesSentAt);
  stats.BYTESRECEIVED = GetU32(record, kBytesReceivedAt);
  stats.MEMORYBYTESUSED = GetU32(record, kMemoryAt);
  for (std::size_t i = 0; i < std::size(kPacketCounters); ++i) {
    stats.*kPacketCounters[i] = GetU32(record, kPacketCountersAt + i * 4);
  }
  return stats;
}

OurNetStats ReadOurNetStats(Transport& transport) {
  std::array<char, kOurNetStatsSize> record{};
  // The buffer is exactly the record's size, so the blank fill is wholly overwritten by the
  // record.
  transport.NetOptions(kNetGetStats, record);
  return DecodeOurNetStats(
      std::span(reinterpret_cast<const std::uint8_t*>(record.data()), record.size()));
}

// The first field of /proc/self/statm is the total size in pages; it is multiplied by the page
// size and capped at 0xFFFFFFFF, and an unreadable file gives 0.
std::uint32_t ProcessVirtualMemoryBytes() {
  std::ifstream statm("/proc/self/statm");
  unsigned long long pages = 0;
  if (!(statm >> pages)) return 0;
  const unsigned long long bytes = pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
  return static_cast<std::uint32_t>(std::min<unsigned long long>(bytes, 0xFFFFFFFFull));
}

}  // namespace wirelay
