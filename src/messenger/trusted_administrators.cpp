#include "messenger/trusted_administrators.h"

#include "messenger/settings.h"

namespace messenger {
namespace {

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::vector<NodeIdentity> ReadTrustedAdministrators(const Settings& settings,
                                                    std::vector<std::string>* rejected) {
  std::vector<NodeIdentity> nodes;
  const std::string list = settings.ReadText("TrustedAdministrators");
  std::string_view rest = list;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view entry = Trimmed(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (entry.empty()) continue;
    if (const auto node = ParseIdentity(entry)) {
      nodes.push_back(*node);
    } else if (rejected != nullptr) {
      rejected->emplace_back(entry);
    }
  }
  return nodes;
}

}  // namespace messenger
