// Cost of building and of checking-and-parsing one data packet.
#include <benchmark/benchmark.h>

#include <vector>

#include "transport/packet_formats.h"

namespace {

using namespace wirelay;

const NetID kFrom{100010, 7, 3, 2376, 2326};

// The payload is `payload` bytes of 'x', with BINDATALEN equal to that count.
PACKET PacketOf(std::size_t payload) {
  PACKET p;
  p.BINDATA.assign(payload, 'x');
  p.BINDATALEN = static_cast<std::int32_t>(payload);
  p.TONETNAME = "RECEPTION-PC";
  p.SERVICENAME = "Tarnwick_BureauTelegraph1";
  p.FROMNETNAME = "FRONTDESK-PC";
  return p;
}

void BuildDataPacket(benchmark::State& state) {
  const Log quiet{nullptr};
  PACKET packet = PacketOf(static_cast<std::size_t>(state.range(0)));
  std::vector<std::uint8_t> buffer(kMaxDataPacketSize);
  // Incremented at each build, so no two built packets carry the same value there.
  std::uint32_t id = 1;
  for (auto _ : state) {
    const std::int32_t length =
        MakeRawDataPacket(buffer, packet, {kFrom, "PC1", id++, {80000, 1}, 1}, quiet);
    benchmark::DoNotOptimize(length);
    // Keeps the build from being optimised away.
    benchmark::DoNotOptimize(buffer.data());
  }
  // Counts payload bytes only, not headers. For example, 100 per iteration with Arg(100).
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void ParseDataPacket(benchmark::State& state) {
  const Log quiet{nullptr};
  PACKET packet = PacketOf(static_cast<std::size_t>(state.range(0)));
  std::vector<std::uint8_t> buffer(kMaxDataPacketSize);
  // The buffer is cut to the built length, so the parser sees exactly one packet.
  buffer.resize(static_cast<std::size_t>(
      MakeRawDataPacket(buffer, packet, {kFrom, "PC1", 1, {80000, 1}, 1}, quiet)));
  for (auto _ : state) {
    auto parsed = wirelay::ParseDataPacket(buffer);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BuildDataPacket)->Arg(100)->Arg(16384);
BENCHMARK(ParseDataPacket)->Arg(100)->Arg(16384);

}  // namespace

BENCHMARK_MAIN();
