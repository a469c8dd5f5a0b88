/*
 * Converts a Reply to two text fields, a status word then the text, and back; any other field
 * count or status word yields nothing.
 */
#include "control/reply.h"

namespace control {
namespace {

constexpr const char* kOk = "ok";
constexpr const char* kError = "error";

}  // namespace

std::vector<std::string> ReplyFields(const Reply& reply) {
  return {reply.ok ? kOk : kError, reply.text};
}

std::optional<Reply> ReplyFromFields(const std::vector<std::string>& fields) {
  if (fields.size() != 2 || (fields[0] != kOk && fields[0] != kError)) return std::nullopt;
  return Reply{fields[0] == kOk, fields[1]};
}

}  // namespace control
