#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

namespace wirelay {

// Counters that only grow while the program runs; any thread may add.
struct NetCounters {
  std::atomic<std::uint32_t> BYTESSENT{0};
  std::atomic<std::uint32_t> BYTESRECEIVED{0};
  std::atomic<std::uint32_t> DATAPACKETSSENT{0};
  std::atomic<std::uint32_t> DATAPACKETSRECEIVED{0};
  std::atomic<std::uint32_t> DATAPACKETSDUPLICATESRECEIVED{0};
  std::atomic<std::uint32_t> RESENTOUTGOINGPACKETS{0};
  std::atomic<std::uint32_t> ACKPACKETSRECEIVED{0};
  std::atomic<std::uint32_t> ACKPACKETSSENT{0};
  std::atomic<std::uint32_t> DATAPACKETSACKED{0};
};

// Record counts of the transport's tables at one moment.
struct TableCounts {
  std::uint32_t qNetID = 0;
  std::uint32_t qNotify = 0;
  std::uint32_t qLocalServices = 0;
  std::uint32_t qNetServices = 0;
  std::uint32_t qInMsg = 0;
  std::uint32_t qOrderInfo = 0;
  std::uint32_t qListeningSockets = 0;
  std::uint32_t qSendingSockets = 0;
  std::uint32_t qOutGoingPacketsList = 0;
  std::uint32_t qOutGoingPacketsData = 0;
  std::uint32_t qReceivedPacketsList = 0;
  std::uint32_t qReceivedPacketsBase = 0;
  std::uint32_t qLocalIPs = 0;
  std::uint32_t outgoing_not_sent = 0;
};

inline constexpr std::size_t kOurNetStatsSize = 433;

// The OURNETSTATS record by its fields.
struct OurNetStats {
  TableCounts tables;
  std::uint32_t BYTESSENT = 0;
  std::uint32_t BYTESRECEIVED = 0;
  std::uint32_t MEMORYBYTESUSED = 0;
  std::uint32_t DATAPACKETSSENT = 0;
  std::uint32_t DATAPACKETSRECEIVED = 0;
  std::uint32_t DATAPACKETSDUPLICATESRECEIVED = 0;
  std::uint32_t RESENTOUTGOINGPACKETS = 0;
  std::uint32_t ACKPACKETSRECEIVED = 0;
  std::uint32_t ACKPACKETSSENT = 0;
  std::uint32_t DATAPACKETSACKED = 0;
};

// The OURNETSTATS record peers and tools read: little-endian ULONGs, the
// "BYTES" figures being record counts times the classic record sizes.
std::array<std::uint8_t, kOurNetStatsSize> EncodeOurNetStats(const TableCounts& tables,
                                                             const NetCounters& counters,
                                                             std::uint32_t memory_bytes_used);
// Reads a record of at least kOurNetStatsSize bytes.
OurNetStats DecodeOurNetStats(std::span<const std::uint8_t> record);

class Transport;
// The statistics of `transport`, as NetOptions hands them out.
OurNetStats ReadOurNetStats(Transport& transport);

// The process's used virtual memory in bytes, saturated at 4 GiB - 1.
std::uint32_t ProcessVirtualMemoryBytes();

}  // namespace wirelay
