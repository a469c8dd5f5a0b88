// Feeds arbitrary text to the reading of node identities and of lists of
// them, as an administrator hands them out and a settings file keeps them.
// Every entry is either taken, and then written out reads as the same
// identity, or named as rejected; none is lost and none made up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service_objects/node_identity.h"
#include "transport/text_8bit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using service_objects::IdentityText;
  using service_objects::ParseIdentity;
  using service_objects::ParseIdentityList;
  // A list of administrators is a line; longer texts only cost time.
  if (size > 4096) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto node = ParseIdentity(text); node && ParseIdentity(IdentityText(*node)) != node) {
    __builtin_trap();
  }

  std::vector<std::string> rejected;
  const auto nodes = ParseIdentityList(text, &rejected);
  std::size_t entries = 0;
  for (const std::string_view piece : wirelay::SplitCommas(text)) {
    if (piece.find_first_not_of(" \t") != std::string_view::npos) ++entries;
  }
  if (nodes.size() + rejected.size() != entries) __builtin_trap();
  for (const std::string& entry : rejected) {
    if (entry.empty() || entry.find(',') != std::string::npos || ParseIdentity(entry)) {
      __builtin_trap();
    }
  }
  std::string written;
  for (const auto& node : nodes) written += IdentityText(node) + ",";
  std::vector<std::string> none;
  if (ParseIdentityList(written, &none) != nodes || !none.empty()) __builtin_trap();
  return 0;
}
