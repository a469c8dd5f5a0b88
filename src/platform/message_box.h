#pragma once

#include <functional>
#include <string_view>

namespace platform {

// Shows a message to the user and returns when it is closed: caption and
// text, '|' breaking lines. The program passes one such hook to every layer
// that reports to the user; headless users write a line instead.
using MessageBoxHook = std::function<void(std::string_view caption, std::string_view text)>;

}  // namespace platform
