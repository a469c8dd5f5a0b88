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
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::int32_t Transport::BroadcastLocked(std::span<const std::uint8_t> packet) {
  constexpr std::string_view kRoutine = "NetSendBroadCast";
  const Descriptor socket{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  if (socket.fd < 0) {
    const std::int32_t code = platform::SocketErrorNumber(errno);
    log_.Error(kRoutine,
               "Error Creating DGSocket " + std::to_string(code) + " " + NetErrorStr(code));
    return code;
  }
  const sockaddr_in any = Address(0, 0);
  if (::bind(socket.fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
    const std::int32_t code = platform::SocketErrorNumber(errno);
    log_.Error(kRoutine,
               "Error Binding DGSocket " + std::to_string(code) + " " + NetErrorStr(code));
    return code;
  }
  const int on = 1;
  if (::setsockopt(socket.fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    const std::int32_t code = platform::SocketErrorNumber(errno);
    log_.Error(kRoutine,
               "Error setting DG options " + std::to_string(code) + " " + NetErrorStr(code));
  }

  // The limited broadcast stays on the network of the default route; each
  // interface's own broadcast address reaches the networks beside it.
  const std::vector<platform::Ipv4> targets = environment_.local_host->BroadcastAddresses();
  std::int32_t result = 0;
  for (std::size_t t = 0; t < targets.size(); ++t) {
    std::int32_t sent_to = 0;
    for (std::int32_t i = 0; i < settings_.max_instances; ++i, ++sent_to) {
      const sockaddr_in to =
          Address(targets[t], static_cast<std::uint16_t>(settings_.base_dg_port + i));
      const ssize_t sent = ::sendto(socket.fd, packet.data(), packet.size(), MSG_NOSIGNAL,
                                    reinterpret_cast<const sockaddr*>(&to), sizeof to);
      if (sent < 0) {
        const std::int32_t code = platform::SocketErrorNumber(errno);
        log_.Error(kRoutine, "Error Sending BroadCast " + std::to_string(code) + " " +
                                 NetErrorStr(code) + " loc:i = " + std::to_string(i));
        // An interface that refuses is no reason to stop announcing on the others.
        if (t == 0) result = code;
        break;
      }
      if (static_cast<std::size_t>(sent) != packet.size()) {
        log_.Error(kRoutine, "Error. Bytes to send " + std::to_string(packet.size()) + " Sent " +
                                 std::to_string(sent) + " loc:i = " + std::to_string(i));
        if (t == 0) result = -10;
        break;
      }
      counters_.BYTESSENT += static_cast<std::uint32_t>(sent);
    }
    log_.Detail(kRoutine, [&] {
      return "Broadcast to " + platform::DottedIpv4(targets[t]) + " at " + std::to_string(sent_to) +
             " DGPorts";
    });
  }
  log_.Detail(kRoutine, [&] {
    return "Sent " + std::to_string(settings_.max_instances) +
           " Broadcast Packets (size = " + std::to_string(packet.size()) +
           ") to each DGPort from " + std::to_string(settings_.base_dg_port) + " to " +
           std::to_string(settings_.base_dg_port + settings_.max_instances - 1);
  });
  return result;
}

std::int32_t Transport::DGSendUDPMsgLocked(platform::Ipv4 to, std::uint16_t port,
                                           std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kRoutine = "DGSendUDPMsg";
  log_.Detail(kRoutine, [&] {
    return "Sending a UDP (datagram) packet of size " + std::to_string(bytes.size()) +
           " to IP = " + platform::DottedIpv4(to) + " to DG Port = " + std::to_string(port);
  });
  if (bytes.size() > kRecommendedDatagram) {
    log_.Error(kRoutine, "Warning. DataGram Packet size = " + std::to_string(bytes.size()) +
                             ". This is larger than recommended size of 512. Fragmentation may "
                             "occur");
  }
  const std::int32_t result = loop_->SendDatagram(to, port, bytes);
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
  if (bytes.empty()) return;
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
