#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transport/net_id.h"
#include "transport/packet_record.h"
#include "transport/service_record.h"

namespace wirelay {

// What the service objects use of the transport. The transport implements
// it; tests put an in-memory network behind it, so the layers above run in
// one thread without sockets.
class TransportPort {
 public:
  virtual ~TransportPort() = default;

  // Starts or stops a service (OPTIONS), posting EVENT to THREAD for its packets.
  virtual std::int32_t NetSetService(std::int32_t declared_size, const SERVICE& service) = 0;
  // Subscribes THREAD to EVENT whenever the servers of the service change.
  virtual std::int32_t NetNotify(std::int32_t declared_size, const SERVICE& service) = 0;
  // Brings `servers` up to date in place with the peers offering the service.
  virtual std::int32_t NetGetServer(std::int32_t declared_size, const SERVICE& service,
                                    std::vector<ServerRecord>& servers) = 0;
  // Queues a packet for reliable delivery; a response goes back to DIRECTRESPONSE.
  virtual std::int32_t NetASend(std::int32_t declared_size, PACKET& packet) = 0;
  // The retired send: always refused.
  virtual std::int32_t NetSend() = 0;
  // Copies the first ready packet that matches SERVICENAME and FROMNETNAME.
  virtual std::int32_t NetReceive(std::int32_t declared_size, PACKET& packet) = 0;
  // Announces this node's services.
  virtual std::int32_t NetSendBroadCast(std::int32_t type, std::int32_t mode) = 0;

  [[nodiscard]] virtual std::string NetName() const = 0;
  [[nodiscard]] virtual NetID LocalNetID() const = 0;
  // The text of a transport code or socket error.
  [[nodiscard]] virtual std::string NetErrorStr(std::int32_t code) const = 0;
};

}  // namespace wirelay
