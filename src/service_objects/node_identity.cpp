/*
 * Converts node identities to and from "GUID1:GUID2" text. ParseIdentity splits at the first colon
 * and reads each side as a signed decimal 32-bit number, with spaces and tabs around it allowed.
 * ParseIdentityList applies it to each comma-separated entry, skipping blank entries and, when
 * asked, collecting the ones it rejects.
 */
#include "service_objects/node_identity.h"

#include <charconv>

#include "transport/text_8bit.h"

namespace service_objects {
namespace {

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  // All-blank text gives an empty view, which Number then rejects.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<std::int32_t> Number(std::string_view text) {
  text = Trimmed(text);
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  // from_chars takes a leading minus but no plus sign; an out-of-range value sets an error, and at
  // != end rejects trailing text such as "12x".
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return value;
}

}  // namespace

std::string IdentityText(NodeIdentity node) {
  return std::to_string(node.GUID1) + ":" + std::to_string(node.GUID2);
}

std::optional<NodeIdentity> ParseIdentity(std::string_view text) {
  const auto colon = text.find(':');
  // A second colon ends up in the right half and makes it fail: "1:2:3" yields none.
  if (colon == std::string_view::npos) return std::nullopt;
  const auto first = Number(text.substr(0, colon));
  const auto second = Number(text.substr(colon + 1));
  if (!first || !second) return std::nullopt;
  return NodeIdentity{*first, *second};
}

std::vector<NodeIdentity> ParseIdentityList(std::string_view text,
                                            std::vector<std::string>* rejected) {
  std::vector<NodeIdentity> nodes;
  for (const std::string_view piece : wirelay::SplitCommas(text)) {
    const std::string_view entry = Trimmed(piece);
    // Empty entries, such as the middle of "1:2, ,3:4", are skipped without being reported.
    if (entry.empty()) continue;
    if (const auto node = ParseIdentity(entry)) {
      nodes.push_back(*node);
    } else if (rejected != nullptr) {
      // A rejected entry is stored trimmed, as it was tested.
      rejected->emplace_back(entry);
    }
  }
  return nodes;
}

}  // namespace service_objects
