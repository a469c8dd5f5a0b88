#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace wirelay {

// Cuts the byte stream of one TCP connection back into packets by their
// length field. A stream of another protocol, or one whose length field no
// sender of ours could write, is reported at once so the connection can be
// closed instead of waited on.
class PacketStream {
 public:
  // The longest packet a stream may carry: four of the largest data packets.
  static constexpr std::size_t kMaxPacket = 66940;
  // Room for several of those, so one read takes in many packets at once.
  static constexpr std::size_t kCapacity = 4 * kMaxPacket;

  PacketStream();

  // Where the next read goes. Never empty: a full buffer always holds a
  // whole packet, which Peek hands out first.
  std::span<std::uint8_t> FreeSpace();
  void Added(std::size_t count);
  [[nodiscard]] std::size_t Buffered() const { return end_ - start_; }

  enum class Verdict { NeedMore, Packet, WrongVersion, BadLength };
  struct Next {
    Verdict verdict = Verdict::NeedMore;
    std::span<const std::uint8_t> packet;  // for Packet: valid until Consume
    std::int32_t value = 0;                // the version or length found wrong
  };
  [[nodiscard]] Next Peek() const;
  // Drops the packet Peek() handed out.
  void Consume(std::size_t count);

  // Hands every whole packet buffered to `take`, in order, dropping each
  // after it; returns what stopped it: NeedMore, or the stream found broken.
  template <class Take>
  Next TakePackets(Take&& take) {
    for (;;) {
      const Next next = Peek();
      if (next.verdict != Verdict::Packet) return next;
      take(next.packet);
      Consume(next.packet.size());
    }
  }

 private:
  std::unique_ptr<std::array<std::uint8_t, kCapacity>> buffer_;
  // The unread bytes are [start_, end_): consuming a packet only moves
  // start_, and the rest moves to the front once, before the next read.
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

}  // namespace wirelay
