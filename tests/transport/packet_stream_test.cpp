// Cutting one TCP connection's bytes back into packets, whatever sizes the
// reads come in, and refusing a stream that cannot be ours at once.
#include "transport/packet_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "transport/byte_order.h"
#include "transport/wire_constants.h"

namespace wirelay {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Verdict = PacketStream::Verdict;

// A packet of `length` bytes whose body is a pattern of its own, so that a
// byte from the wrong place or the wrong packet shows.
Bytes Packet(std::size_t length, std::uint8_t seed) {
  Bytes p(length);
  for (std::size_t i = 0; i < length; ++i) p[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  PutI32(p, 0, kCompatableVersion);
  PutI32(p, 4, kDataPacket);
  PutI32(p, 8, static_cast<std::int32_t>(length));
  return p;
}

// Puts `bytes` into the stream as one read, without cutting.
void Put(PacketStream& stream, const Bytes& bytes) {
  const auto space = stream.FreeSpace();
  ASSERT_GE(space.size(), bytes.size());
  std::copy(bytes.begin(), bytes.end(), space.begin());
  stream.Added(bytes.size());
}

// Puts `bytes` into the stream in reads of at most `read` bytes, cutting
// after each read as the connection does; returns the packets cut.
std::vector<Bytes> Feed(PacketStream& stream, const Bytes& bytes, std::size_t read) {
  std::vector<Bytes> cut;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto space = stream.FreeSpace();
    const std::size_t n = std::min({read, space.size(), bytes.size() - at});
    std::memcpy(space.data(), bytes.data() + at, n);
    stream.Added(n);
    at += n;
    for (auto next = stream.Peek(); next.verdict == Verdict::Packet; next = stream.Peek()) {
      cut.emplace_back(next.packet.begin(), next.packet.end());
      stream.Consume(next.packet.size());
    }
  }
  return cut;
}

TEST(PacketStream, PacketsComeOutWholeWhateverTheReadSizes) {
  const std::vector<Bytes> packets = {Packet(25, 1), Packet(kMaxDataPacketSize, 2), Packet(111, 3),
                                      Packet(PacketStream::kMaxPacket, 4), Packet(60 + 9, 5)};
  Bytes stream_bytes;
  for (const Bytes& p : packets) stream_bytes.insert(stream_bytes.end(), p.begin(), p.end());
  // A read of 1 splits the length field; 23 and 24 end around the header;
  // 4093 leaves packets straddling the front of the buffer when it moves.
  for (std::size_t read : {std::size_t{1}, std::size_t{23}, std::size_t{24}, std::size_t{4093},
                           PacketStream::kMaxPacket, PacketStream::kCapacity}) {
    PacketStream stream;
    EXPECT_EQ(Feed(stream, stream_bytes, read), packets) << "reads of " << read;
    EXPECT_EQ(stream.Buffered(), 0u) << "reads of " << read;
  }
}

// What the stream says about the bytes buffered so far.
TEST(PacketStream, TheHeaderIsJudgedAsSoonAsItsFieldsAreThere) {
  struct Case {
    const char* what;
    Bytes bytes;
    Verdict verdict;
    std::int32_t value = 0;
  };
  // The first `size` bytes of a header with these fields.
  const auto header = [](std::int32_t version, std::int32_t length, std::size_t size = 24) {
    Bytes b(24, ' ');
    PutI32(b, 0, version);
    PutI32(b, 8, length);
    b.resize(size, ' ');
    return b;
  };
  const auto max = static_cast<std::int32_t>(PacketStream::kMaxPacket);
  const Case cases[] = {
      {"nothing", {}, Verdict::NeedMore},
      {"three bytes", header(kCompatableVersion, 0, 3), Verdict::NeedMore},
      {"another version in four bytes", header(11, 0, 4), Verdict::WrongVersion, 11},
      {"a text protocol", {'G', 'E', 'T', ' ', '/'}, Verdict::WrongVersion, 0x20544547},
      {"our version, header incomplete", header(kCompatableVersion, 0, 23), Verdict::NeedMore},
      {"header alone", header(kCompatableVersion, 24), Verdict::BadLength, 24},
      {"negative length", header(kCompatableVersion, -25), Verdict::BadLength, -25},
      {"above the longest", header(kCompatableVersion, max + 1), Verdict::BadLength, max + 1},
      {"shortest, incomplete", header(kCompatableVersion, 25), Verdict::NeedMore},
      {"longest, incomplete", header(kCompatableVersion, max), Verdict::NeedMore},
      {"shortest, whole", header(kCompatableVersion, 25, 25), Verdict::Packet, 25},
  };
  for (const Case& c : cases) {
    PacketStream stream;
    Put(stream, c.bytes);
    const auto next = stream.Peek();
    EXPECT_EQ(next.verdict, c.verdict) << c.what;
    EXPECT_EQ(next.value, c.value) << c.what;
  }
}

// Four of the longest packets fill the buffer exactly; each one consumed
// makes room for the next, and the bytes kept move intact.
TEST(PacketStream, AFullBufferAlwaysHoldsAPacket) {
  std::vector<Bytes> packets;
  for (std::uint8_t i = 0; i < 6; ++i) packets.push_back(Packet(PacketStream::kMaxPacket, i));
  PacketStream stream;
  std::size_t written = 0;
  std::vector<Bytes> cut;
  Bytes all;
  for (const Bytes& p : packets) all.insert(all.end(), p.begin(), p.end());
  while (written < all.size()) {
    const auto space = stream.FreeSpace();
    ASSERT_FALSE(space.empty()) << "after " << written << " bytes";
    const std::size_t n = std::min(space.size(), all.size() - written);
    std::memcpy(space.data(), all.data() + written, n);
    stream.Added(n);
    written += n;
    if (stream.Buffered() < PacketStream::kCapacity) continue;
    // Full: take one packet out only, as a slow reader would.
    const auto next = stream.Peek();
    ASSERT_EQ(next.verdict, Verdict::Packet);
    cut.emplace_back(next.packet.begin(), next.packet.end());
    stream.Consume(next.packet.size());
  }
  for (auto next = stream.Peek(); next.verdict == Verdict::Packet; next = stream.Peek()) {
    cut.emplace_back(next.packet.begin(), next.packet.end());
    stream.Consume(next.packet.size());
  }
  EXPECT_EQ(cut, packets);
}

}  // namespace
}  // namespace wirelay
