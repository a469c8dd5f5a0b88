#pragma once

#include <cstdint>

namespace platform {

// The socket error number (the numbering peers and log readers know, e.g.
// 10048 for an address in use) of an errno value.
std::int32_t SocketErrorNumber(int errno_value);

// Whether a send failed with `socket_error` (a number as above) because the
// machine has no network there yet: no address, no route, or the link down.
bool IsNoNetworkError(std::int32_t socket_error);

}  // namespace platform
