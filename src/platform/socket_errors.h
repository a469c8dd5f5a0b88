#pragma once

#include <cstdint>

namespace platform {

// The socket error number (the numbering peers and log readers know, e.g.
// 10048 for an address in use) of an errno value.
std::int32_t SocketErrorNumber(int errno_value);

}  // namespace platform
