#pragma once

#include <string>
#include <vector>

#include "service_objects/node_identity.h"

namespace messenger {

class Settings;

using service_objects::IdentityText;
using service_objects::NodeIdentity;
using service_objects::ParseIdentity;

// The nodes whose close-down commands this copy obeys: the comma-separated
// "TrustedAdministrators" of the settings file. Entries that are no
// identity are skipped and named in `rejected`, when given.
std::vector<NodeIdentity> ReadTrustedAdministrators(const Settings& settings,
                                                    std::vector<std::string>* rejected = nullptr);

}  // namespace messenger
