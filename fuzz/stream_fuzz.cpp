// Feeds arbitrary bytes, in arbitrary read sizes, to the stream cutting of an
// accepted TCP connection, and every packet cut to the first check of
// received packets, as a hostile peer on such a connection could. The first
// byte of each piece says how long the read is.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_node.h"
#include "transport/packet_stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterOwnNetwork();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzNode node;
  wirelay::PacketStream stream;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t wanted = 1 + static_cast<std::size_t>(data[at++]) * 67;
    // One read takes what fits, as the connection's read does.
    const auto space = stream.FreeSpace();
    if (space.empty()) __builtin_trap();  // a full buffer must hold a packet
    const std::size_t n = std::min({wanted, space.size(), size - at});
    std::memcpy(space.data(), data + at, n);
    stream.Added(n);
    at += n;
    const auto stop =
        stream.TakePackets([&](std::span<const std::uint8_t> packet) { node.Accept("7", packet); });
    if (stop.verdict != wirelay::PacketStream::Verdict::NeedMore) break;  // the connection closes
  }
  node.Tidy();
  return 0;
}
