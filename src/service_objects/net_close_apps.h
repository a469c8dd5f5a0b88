#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service_objects/net_client.h"

namespace service_objects {

// The administrator's side of remote close-down: lists the copies that offer
// the close-down service and sends them a warning or the shutdown command,
// to chosen copies or to all. It receives nothing. Its service is private,
// so no copy ever lists the sender among the close-down servers.
class NetCloseApps final : public NetClient {
 public:
  static constexpr std::size_t kWarningLimit = 400;  // characters sent

  explicit NetCloseApps(EventDispatcher& dispatcher);

  // As NetClient::Init, registered private, sending to every server.
  void Init(const std::string& name, std::int32_t options);

  // Refreshes the list, then sends the warning to TONETNAME, or to every
  // server when BROADCAST is set.
  void SendWarning(std::string_view text);
  // Sends the shutdown command likewise, without refreshing the list.
  void SendShutdown();

  // The window's buttons. Each copy named gets exactly one command, even
  // when the list changes under the walk; an empty list of names sends
  // nothing.
  void WarnSelected(const std::vector<std::string>& net_names, std::string_view text);
  void WarnAll(std::string_view text);
  void ShutDownSelected(const std::vector<std::string>& net_names);
  void ShutDownAll();
};

}  // namespace service_objects
