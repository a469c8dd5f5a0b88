#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace service_objects {

// A node's identity as an administrator hands it out: the two halves of its
// GUID in decimal, "GUID1:GUID2". The GUID stays with a user's account on a
// machine, so it names the same administrator from run to run.
struct NodeIdentity {
  std::int32_t GUID1 = 0;
  std::int32_t GUID2 = 0;

  friend bool operator==(const NodeIdentity&, const NodeIdentity&) = default;
};

std::string IdentityText(NodeIdentity node);
// None unless the text is exactly two decimal 32-bit numbers around a colon
// (blanks around it allowed).
std::optional<NodeIdentity> ParseIdentity(std::string_view text);
// The identities of a comma-separated list, blank entries skipped; the
// entries that are no identity are left out and named in `rejected`, when
// given.
std::vector<NodeIdentity> ParseIdentityList(std::string_view text,
                                            std::vector<std::string>* rejected = nullptr);

}  // namespace service_objects
