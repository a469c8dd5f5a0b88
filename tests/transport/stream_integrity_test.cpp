// What a peer reads on the stream a node writes to it: whole packets, one
// after another, however slowly it reads and whatever is queued meanwhile.
#include <gtest/gtest.h>

#include <map>

#include "support/loopback.h"
#include "support/transport_access.h"

namespace wirelay {
namespace {

using testing_support::AnnouncementFrom;
using testing_support::Eventually;
using testing_support::LoopbackNode;
using testing_support::RawPeer;

constexpr char kChat[] = "Chat";
constexpr std::size_t kPayload = 16000;

char Fill(std::int32_t command) { return static_cast<char>('a' + command % 26); }

// A made-up node whose stream port is read by the test itself, a little at a
// time, and which sends data packets to the node so that it is acknowledged.
class SlowReader {
 public:
  SlowReader(LoopbackNode& node, std::int32_t guid) : node_(node) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A small window keeps the node's writes partial however large the
    // machine's socket buffers grow.
    const int window = 32 * 1024;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = testing_support::Ip("127.0.0.1");
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_fd_, 4);
    socklen_t size = sizeof a;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &size);
    id_ = {guid, 1, 1, ntohs(a.sin_port), udp_.port()};
    name_ = "SLOW" + std::to_string(guid);
    Announce();
    EXPECT_TRUE(Eventually([&] { return !node.Servers(kChat).empty(); }));
  }
  ~SlowReader() {
    if (connection_ >= 0) ::close(connection_);
    ::close(listen_fd_);
  }

  void Announce() { udp_.SendTo(node_.DgPort(), AnnouncementFrom(id_, {kChat}, name_)); }
  [[nodiscard]] const std::string& name() const { return name_; }

  // Waits for the node's next connection; false when none comes.
  bool Accept() {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) return false;
    if (connection_ >= 0) ::close(connection_);
    connection_ = ::accept(listen_fd_, nullptr, nullptr);
    buffer_.clear();
    return connection_ >= 0;
  }
  void Close() {
    ::close(connection_);
    connection_ = -1;
  }

  // Reads at most `most` bytes and checks every packet they complete; false
  // when nothing came for seconds.
  bool Read(std::size_t most) {
    pollfd p{connection_, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) return false;
    std::vector<std::uint8_t> chunk(most);
    const ssize_t n = ::recv(connection_, chunk.data(), chunk.size(), 0);
    if (n <= 0) return false;
    buffer_.insert(buffer_.end(), chunk.begin(), chunk.begin() + n);
    Cut();
    return true;
  }

  // Data packets from this node to the node under test; every 50th makes it
  // queue an acknowledgement to this node at once.
  void SendData(std::uint32_t count) {
    Log quiet{nullptr};
    for (std::uint32_t i = 0; i < count; ++i) {
      PACKET p = testing_support::ChatPacket("PC1", "ping");
      std::vector<std::uint8_t> bytes;
      MakeRawDataPacket(bytes, p, {id_, name_, ++next_id_, {}, kNoUnackedPacket}, quiet);
      TransportTestAccess::n_acceptNewMsg(*node_.transport, "test", bytes,
                                          testing_support::Ip("127.0.0.1"));
    }
  }

  std::map<std::int32_t, int> data;  // by COMMAND, how often it arrived whole
  int acks = 0;
  std::vector<std::string> faults;

 private:
  void Cut() {
    while (buffer_.size() >= 12 && faults.empty()) {
      const auto length = static_cast<std::size_t>(GetI32(buffer_, 8));
      const std::int32_t type = GetI32(buffer_, 4);
      if (length < 24 || length > kMaxDataPacketSize) {
        faults.push_back("impossible length " + std::to_string(length));
        return;
      }
      if (buffer_.size() < length) return;
      const std::span<const std::uint8_t> packet(buffer_.data(), length);
      if (type == kAcknowledge) {
        const auto parsed = ParseAckPacket(packet);
        if (!parsed.packet) faults.push_back("acknowledgement: " + parsed.error);
        ++acks;
      } else {
        const auto parsed = ParseDataPacket(packet);
        if (!parsed.packet) {
          faults.push_back("data: " + parsed.error);
        } else {
          const std::string expected(kPayload, Fill(parsed.packet->COMMAND));
          if (!std::equal(expected.begin(), expected.end(), parsed.packet->BINDATA.begin(),
                          parsed.packet->BINDATA.end())) {
            faults.push_back("foreign bytes in packet " + std::to_string(parsed.packet->COMMAND));
          }
          ++data[parsed.packet->COMMAND];
        }
      }
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(length));
    }
  }

  LoopbackNode& node_;
  RawPeer udp_;
  int listen_fd_ = -1;
  int connection_ = -1;
  NetID id_;
  std::string name_;
  std::uint32_t next_id_ = 0;
  std::vector<std::uint8_t> buffer_;
};

std::int32_t SendMany(LoopbackNode& node, const std::string& to, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    PACKET p = testing_support::ChatPacket(to, std::string(kPayload, Fill(i)), i);
    if (const std::int32_t result = node.transport->NetASend(kPacketRecordSize, p); result != 0) {
      return result;
    }
  }
  return 0;
}

// Acknowledgements queued and packets due again while the stream is full
// wait until the packet being written is whole.
TEST(StreamIntegrity, APeerReadingSlowlyGetsEveryPacketWhole) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  a.Offer(kChat);
  SlowReader peer(a, 601);
  constexpr std::int32_t kCount = 400;  // more than loopback buffers hold
  ASSERT_EQ(SendMany(a, peer.name(), kCount), 0);
  ASSERT_TRUE(peer.Accept());

  for (int round = 0; peer.faults.empty() && peer.data.size() < kCount; ++round) {
    ASSERT_TRUE(peer.Read(1500 + static_cast<std::size_t>(round % 7) * 1000))
        << "the stream stalled with " << peer.data.size() << " packets";
    if (round % 40 == 0) peer.SendData(50);
    if (round == 400) {
      // Everything written so far is due again: lower ids than the one in
      // the middle of being written.
      a.fixture.clock.time_of_day += 7100;
      TransportTestAccess::RunTicks(*a.transport, 31);
    }
  }
  EXPECT_TRUE(peer.faults.empty()) << peer.faults.front();
  EXPECT_EQ(peer.data.size(), static_cast<std::size_t>(kCount));
  EXPECT_GT(peer.acks, 0);
  EXPECT_GT(a.transport->counters().RESENTOUTGOINGPACKETS, 0u);
}

// A connection lost in the middle of a packet: the next one starts with a
// whole packet, and everything arrives.
TEST(StreamIntegrity, AfterALostConnectionEveryPacketGoesWholeOnTheNext) {
  LoopbackNode a(4, {"/netdlllogall"});
  a.Offer(kChat);
  SlowReader peer(a, 602);
  constexpr std::int32_t kCount = 400;
  ASSERT_EQ(SendMany(a, peer.name(), kCount), 0);
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(Eventually([&] { return a.fixture.Logged("Not all data sent now"); }));
  peer.Read(5000);  // a packet and a part of the next
  peer.Close();

  // At the next tick the node opens a new connection for what it had not
  // written; what went down with the old one is due again later.
  ASSERT_TRUE(Eventually([&] {
    return a.fixture.Logged("Received an error = ") ||
           a.fixture.Logged("Error Sending Asyc Packet");
  }));
  TransportTestAccess::RunTicks(*a.transport, 1);
  ASSERT_TRUE(peer.Accept());
  a.fixture.clock.time_of_day += 7100;
  TransportTestAccess::RunTicks(*a.transport, 31);
  while (peer.faults.empty() && peer.data.size() < kCount) {
    ASSERT_TRUE(peer.Read(64 * 1024))
        << "the stream stalled with " << peer.data.size() << " packets";
  }
  EXPECT_TRUE(peer.faults.empty()) << peer.faults.front();
  EXPECT_EQ(peer.data.size(), static_cast<std::size_t>(kCount));
}

}  // namespace
}  // namespace wirelay
