/*
 * Reads "TrustedAdministrators" as text, empty when the key is missing, and leaves the parsing and
 * rejection to ParseIdentityList.
 */
#include "messenger/trusted_administrators.h"

#include "messenger/settings.h"

namespace messenger {

std::vector<NodeIdentity> ReadTrustedAdministrators(const Settings& settings,
                                                    std::vector<std::string>* rejected) {
  return service_objects::ParseIdentityList(settings.ReadText("TrustedAdministrators"), rejected);
}

}  // namespace messenger
