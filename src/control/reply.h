#pragma once

#include <optional>
#include <string>
#include <vector>

namespace control {

// The running copy's answer to one request: the client prints `text` and
// leaves with 0 when `ok`, 1 otherwise.
struct Reply {
  bool ok = false;
  std::string text;
};

std::vector<std::string> ReplyFields(const Reply& reply);
// Empty when the fields are not a reply.
std::optional<Reply> ReplyFromFields(const std::vector<std::string>& fields);

}  // namespace control
