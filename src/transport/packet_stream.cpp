#include "transport/packet_stream.h"

#include <cstring>

#include "transport/byte_order.h"
#include "transport/wire_constants.h"

namespace wirelay {
namespace {

// A PacketInfo and at least one byte behind it.
constexpr std::int32_t kSmallestPacket = static_cast<std::int32_t>(kPacketInfoLen) + 1;

}  // namespace

PacketStream::PacketStream() : buffer_(std::make_unique<std::array<std::uint8_t, kCapacity>>()) {}

std::span<std::uint8_t> PacketStream::FreeSpace() {
  if (start_ > 0) {
    std::memmove(buffer_->data(), buffer_->data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  return std::span(buffer_->data() + end_, kCapacity - end_);
}

void PacketStream::Added(std::size_t count) { end_ += count; }

PacketStream::Next PacketStream::Peek() const {
  const std::size_t size = end_ - start_;
  const std::span<const std::uint8_t> bytes(buffer_->data() + start_, size);
  // The version is checked as soon as it is there, so a stream of another
  // protocol is refused without waiting for a whole header.
  if (size < 4) return {};
  const std::int32_t version = GetI32(bytes, 0);
  if (version != kCompatableVersion) return {Verdict::WrongVersion, {}, version};
  if (size < kPacketInfoLen) return {};
  const std::int32_t length = GetI32(bytes, 8);
  if (length < kSmallestPacket || length > static_cast<std::int32_t>(kMaxPacket)) {
    return {Verdict::BadLength, {}, length};
  }
  if (size < static_cast<std::size_t>(length)) return {};
  return {Verdict::Packet, bytes.first(static_cast<std::size_t>(length)), length};
}

void PacketStream::Consume(std::size_t count) {
  start_ += count;
  if (start_ == end_) start_ = end_ = 0;
}

}  // namespace wirelay
