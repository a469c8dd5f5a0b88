#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace wirelay {

// The fixed text of a transport code (-1 .. -49) or of a known socket error
// number; socket texts are cut to their first 255 characters.
// Returns nullopt for any other value (the caller composes the general text).
std::optional<std::string> KnownErrorText(std::int32_t code);

// True when `code` is one of the transport's own codes (-1 .. -49).
bool IsTransportCode(std::int32_t code);

}  // namespace wirelay
