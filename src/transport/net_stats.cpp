#include "transport/net_stats.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "transport/byte_order.h"

namespace wirelay {

std::array<std::uint8_t, kOurNetStatsSize> EncodeOurNetStats(const TableCounts& tables,
                                                             const NetCounters& counters,
                                                             std::uint32_t memory_bytes_used) {
  std::array<std::uint8_t, kOurNetStatsSize> out{};
  std::size_t at = 0;
  const auto put = [&](std::uint32_t value) {
    PutU32(out, at, value);
    at += 4;
  };
  const auto table = [&](std::uint32_t count, std::uint32_t record_size) {
    put(count);
    put(count * record_size);
  };
  table(tables.qNetID, 105);
  table(tables.qNotify, 93);
  table(tables.qLocalServices, 97);
  table(tables.qNetServices, 179);
  table(tables.qInMsg, 16684);
  table(tables.qOrderInfo, 109);
  table(tables.qListeningSockets, 66960);
  table(tables.qSendingSockets, 41);
  table(tables.qOutGoingPacketsList, 33);
  table(tables.qOutGoingPacketsData, 16751);
  table(tables.qReceivedPacketsList, 21);
  table(tables.qReceivedPacketsBase, 20);
  table(tables.qLocalIPs, 4);
  at += 12 * 4;  // the raw-socket layer's six tables, never opened here
  put(tables.outgoing_not_sent);
  put(counters.BYTESSENT);
  put(counters.BYTESRECEIVED);
  put(memory_bytes_used);
  at += 2 * 4;  // QREMOTE
  put(counters.DATAPACKETSSENT);
  put(counters.DATAPACKETSRECEIVED);
  put(counters.DATAPACKETSDUPLICATESRECEIVED);
  put(counters.RESENTOUTGOINGPACKETS);
  put(counters.ACKPACKETSRECEIVED);
  put(counters.ACKPACKETSSENT);
  put(counters.DATAPACKETSACKED);
  // 204..432 reserved, left zero
  return out;
}

std::uint32_t ProcessVirtualMemoryBytes() {
  std::ifstream statm("/proc/self/statm");
  unsigned long long pages = 0;
  if (!(statm >> pages)) return 0;
  const unsigned long long bytes = pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
  return static_cast<std::uint32_t>(std::min<unsigned long long>(bytes, 0xFFFFFFFFull));
}

}  // namespace wirelay
