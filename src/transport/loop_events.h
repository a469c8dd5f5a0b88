#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/local_host.h"

namespace wirelay {

// What the callback thread reports, on that thread. The transport implements
// it without knowing how the thread waits for its sockets.
class LoopEvents {
 public:
  virtual ~LoopEvents() = default;
  // On the loop's thread, before the starting thread is released.
  virtual void OnLoopStarted() = 0;
  virtual void OnPacket(std::string_view label, std::span<const std::uint8_t> packet,
                        platform::Ipv4 from) = 0;
  virtual void OnTick() = 0;
  // An outgoing connection can take bytes (after it connected, or after a
  // write that could not take everything).
  virtual void OnOutgoingWritable(std::uint64_t connection) = 0;
  // An outgoing connection failed to connect or was closed by the peer;
  // `error` is a socket error number, 0 for an orderly close.
  virtual void OnOutgoingClosed(std::uint64_t connection, std::int32_t error) = 0;
  // Close-down was asked for; the loop ends after this returns.
  virtual void OnCloseDown() = 0;
  virtual void OnLoopEnded() = 0;
};

}  // namespace wirelay
