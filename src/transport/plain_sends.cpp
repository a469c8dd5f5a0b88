// The plain sends of announcements: broadcasts, single datagrams, and the
// one-shot stream send used when replies go by TCP.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/socket_errors.h"
#include "transport/callback_loop.h"
#include "transport/transport.h"

namespace wirelay {
namespace {

constexpr std::size_t kRecommendedDatagram = 512;

// ip goes into s_addr unconverted, so it must already be in network byte order; only the port is
// converted with htons.
sockaddr_in Address(platform::Ipv4 ip, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = ip;
  a.sin_port = htons(port);
  return a;
}

// Closes the descriptor when the send is done, whichever way it ends.
struct Descriptor {
  int fd;
  // A failed ::socket gives -1, so nothing is closed then; every early return below relies on this
  // destructor.
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::int32_t Transport::BroadcastLocked(std::span<const std::uint8_t> packet) {
  constexpr std::string_view kRoutine = "NetSendBroadCast";
  // One datagram socket is opened per broadcast and closed when this returns.
  const Descriptor socket{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  if (socket.fd < 0) {
    const std::int32_t code = platform::SocketErrorNumber(errno);
    log_.Error(kRoutine,
               "Error Creating DGSocket " + std::to_string(code) + " " + NetErrorStr(code));
    return code;
  }
  const sockaddr_in any = Address(0, 0);
  // Address 0 and port 0 let the system choose both.
  if (::bind(socket.fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
    const std::int32_t code = platform::SocketErrorNumber(errno);
    log_.Error(kRoutine,
               "Error Binding DGSocket " + std::to_string(code) + " " + NetErrorStr(code));
    return code;
  }
  const int on = 1;
  // A failed SO_BROADCAST is only logged; the sends still go ahead and report their own errors per
  // target.
  if (::setsockopt(socket.fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    const std::int32_t code = platform::SocketErrorNumber(errno);
    log_.Error(kRoutine,
               "Error setting DG options " + std::to_string(code) + " " + NetErrorStr(code));
  }

  // The limited broadcast stays on the network of the default route; each
  // interface's own broadcast address reaches the networks beside it. An
  // office LAN without a gateway has no route for the limited broadcast at
  // all: its own broadcast address still reaches everybody there, so only a
  // broadcast that reached no address at all is a failure.
  const std::vector<platform::Ipv4> targets = environment_.local_host->BroadcastAddresses();
  RefreshLocalIPsLocked();
  std::int32_t first_failure = 0;
  // With no targets nothing is tried, and this counts as reached, so the call returns 0 and no "no
  // network" state is entered.
  bool reached = targets.empty();
  // Stays true until some target fails with an error other than "no network".
  bool only_no_network = true;
  for (const platform::Ipv4 target : targets) {
    const std::int32_t failure = BroadcastToLocked(socket.fd, target, packet);
    if (failure == 0) {
      reached = true;
    } else {
      if (first_failure == 0) first_failure = failure;
      if (!platform::IsNoNetworkError(failure)) only_no_network = false;
    }
  }
  // Example: two targets, one succeeds and one fails, gives reached and a result of 0; both
  // failing, one with another error, gives no_network false and the first failure returned.
  const bool no_network = !reached && only_no_network;
  // no_network_ remembers the last state, so each message is written only when the state changes.
  if (no_network && !no_network_) {
    log_.Error(kRoutine,
               "This machine has no network. The announcement will be sent again at every "
               "tick until it reaches one.");
  } else if (!no_network && no_network_) {
    log_.Error(kRoutine, "Information: The network has come. The announcement reached it.");
  }
  no_network_ = no_network;
  log_.Detail(kRoutine, [&] {
    return "Sent " + std::to_string(settings_.max_instances) +
           " Broadcast Packets (size = " + std::to_string(packet.size()) +
           ") to each DGPort from " + std::to_string(settings_.base_dg_port) + " to " +
           std::to_string(settings_.base_dg_port + settings_.max_instances - 1);
  });
  // The first failure seen is returned only when no target was reached.
  return reached ? 0 : first_failure;
}

std::int32_t Transport::BroadcastToLocked(int socket, platform::Ipv4 target,
                                          std::span<const std::uint8_t> packet) {
  constexpr std::string_view kRoutine = "NetSendBroadCast";
  std::int32_t failure = 0;
  std::int32_t sent_to = 0;
  // Sends to ports base_dg_port up to base_dg_port + max_instances - 1 in turn, and stops at the
  // first port that fails, so the later ports are not tried.
  for (; sent_to < settings_.max_instances; ++sent_to) {
    const auto port = static_cast<std::uint16_t>(settings_.base_dg_port + sent_to);
    const DatagramSent sent = environment_.send_broadcast(socket, target, port, packet);
    // A short send counts as failure -10.
    failure = sent.error != 0 ? sent.error : (sent.bytes != packet.size() ? -10 : 0);
    if (failure != 0) {
      // The same failure at every announcement cycle is no news: it is
      // logged when it begins.
      const auto known = failed_broadcasts_.find(target);
      // The same failure as last time for this target is not logged again; the loop still stops
      // there.
      if (known != failed_broadcasts_.end() && known->second == failure) break;
      failed_broadcasts_[target] = failure;
      const std::string where =
          " loc:i = " + std::to_string(sent_to) + " IP = " + platform::DottedIpv4(target);
      if (sent.error != 0) {
        log_.Error(kRoutine, "Error Sending BroadCast " + std::to_string(failure) + " " +
                                 NetErrorStr(failure) + where);
      } else {
        log_.Error(kRoutine, "Error. Bytes to send " + std::to_string(packet.size()) + " Sent " +
                                 std::to_string(sent.bytes) + where);
      }
      break;
    }
    // Only whole sends are counted into BYTESSENT.
    counters_.BYTESSENT += static_cast<std::uint32_t>(sent.bytes);
  }
  // A target that fully succeeds is dropped from failed_broadcasts_, so a later failure is logged
  // once more.
  if (failure == 0) failed_broadcasts_.erase(target);
  log_.Detail(kRoutine, [&] {
    // sent_to is the number of ports reached: with max_instances 4 and a failure at the third port
    // it is 2.
    return "Broadcast to " + platform::DottedIpv4(target) + " at " + std::to_string(sent_to) +
           " DGPorts";
  });
  return failure;
}

DatagramSent SendDatagramFrom(int socket, platform::Ipv4 to, std::uint16_t port,
                              std::span<const std::uint8_t> bytes) {
  const sockaddr_in address = Address(to, port);
  // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE.
  const ssize_t sent = ::sendto(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // The byte count is 0 on error, and the error number is 0 on success.
  if (sent < 0) return {0, platform::SocketErrorNumber(errno)};
  return {static_cast<std::size_t>(sent), 0};
}

std::int32_t Transport::DGSendUDPMsgLocked(platform::Ipv4 to, std::uint16_t port,
                                           std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kRoutine = "DGSendUDPMsg";
  log_.Detail(kRoutine, [&] {
    return "Sending a UDP (datagram) packet of size " + std::to_string(bytes.size()) +
           " to IP = " + platform::DottedIpv4(to) + " to DG Port = " + std::to_string(port);
  });
  // The oversized datagram is still sent; the warning is the only effect.
  if (bytes.size() > kRecommendedDatagram) {
    log_.Error(kRoutine, "Warning. DataGram Packet size = " + std::to_string(bytes.size()) +
                             ". This is larger than recommended size of 512. Fragmentation may "
                             "occur");
  }
  const std::int32_t result = loop_->SendDatagram(to, port, bytes);
  // -10 is a short send, as in BroadcastToLocked.
  if (result == -10) {
    log_.Error(kRoutine,
               "Error in size sent. Wanted to send bytes = " + std::to_string(bytes.size()));
  } else if (result != 0) {
    log_.Error(kRoutine, "Error Sending DG Packet Error = " + std::to_string(result) +
                             " Error Str = " + NetErrorStr(result) +
                             " Port = " + std::to_string(port));
  }
  return result;
}

void Transport::SSendMsg(platform::Ipv4 to, std::uint16_t port, std::span<const std::uint8_t> bytes,
                         std::int32_t identification) {
  // An empty message is dropped without a log line.
  if (bytes.empty()) return;
  // where is built now and copied into the callback, which may run after this call has returned.
  const std::string where = " IP = " + platform::DottedIpv4(to) +
                            " Port = " + std::to_string(port) +
                            " Id = " + std::to_string(identification);
  // Connecting may take seconds: the loop does it while the lock is free.
  loop_->SendOnce(
      to, port, {bytes.begin(), bytes.end()},
      [this, where, size = bytes.size()](const CallbackLoop::OneShotFailure& f) {
        constexpr std::string_view kRoutine = "SSendMsg";
        const std::string socket = " Socket = " + std::to_string(f.socket) + " ";
        switch (f.stage) {
          case CallbackLoop::OneShotStage::Create:
            log_.Error(kRoutine, "Error creating Socket. loc:ret = " + std::to_string(f.code) +
                                     " Error = " + NetErrorStr(f.code));
            break;
          case CallbackLoop::OneShotStage::Connect:
            log_.Error(kRoutine,
                       "Error connecting to machine with" + where + socket + NetErrorStr(f.code));
            break;
          case CallbackLoop::OneShotStage::Write:
            // -10 is a short write; f.sent tells how much went out.
            if (f.code == -10) {
              log_.Error(kRoutine,
                         "Error in size sent. Wanted to send bytes = " + std::to_string(size) +
                             " Actually sent = " + std::to_string(f.sent));
            } else {
              log_.Error(kRoutine,
                         "Error Sending Packet (connection was okay though) to machine with" +
                             where + socket + NetErrorStr(f.code));
            }
            break;
        }
      });
}

}  // namespace wirelay
