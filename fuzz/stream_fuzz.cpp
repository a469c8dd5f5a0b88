// Feeds arbitrary bytes, in arbitrary read sizes, to the cutting of a TCP
// stream into packets, and every packet cut to the first check of received
// packets, as a hostile peer on an accepted connection could. The first byte
// of each piece says how long the read is.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_node.h"
#include "transport/packet_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzNode node;
  wirelay::PacketStream stream;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t read = 1 + static_cast<std::size_t>(data[at++]) * 67;
    const std::size_t available = std::min(read, size - at);
    std::size_t copied = 0;
    while (copied < available) {
      const auto space = stream.FreeSpace();
      if (space.empty()) __builtin_trap();  // a full buffer must hold a packet
      const std::size_t n = std::min(space.size(), available - copied);
      std::memcpy(space.data(), data + at + copied, n);
      stream.Added(n);
      copied += n;
      for (;;) {
        const auto next = stream.Peek();
        if (next.verdict == wirelay::PacketStream::Verdict::Packet) {
          node.transport->n_acceptNewMsg("7", next.packet, testing_support::Ip("10.0.0.7"));
          stream.Consume(next.packet.size());
          continue;
        }
        if (next.verdict != wirelay::PacketStream::Verdict::NeedMore) {
          node.Tidy();
          return 0;  // the connection is closed
        }
        break;
      }
    }
    at += available;
  }
  node.Tidy();
  return 0;
}
