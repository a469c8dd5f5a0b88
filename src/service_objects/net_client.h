#pragma once

#include <memory>
#include <string>
#include <vector>

#include "service_objects/net_server.h"

namespace service_objects {

// A NetServer that also keeps the list of peers offering its service, picks
// a default server, and sends to one server or to all of them.
class NetClient : public NetServer {
 public:
  using ServerList = std::vector<wirelay::ServerRecord>;

  explicit NetClient(EventDispatcher& dispatcher);

  bool BROADCAST = false;  // Send sends a copy to every server in the list
  std::string DEFAULTSERVERNETNAME;
  // The list GetServers fills and Send and UseNextServer read: the object's
  // own, made by Init, unless a window points it at a list it shares (set it
  // after Init). Shared, so no holder is left with a freed list after Kill.
  std::shared_ptr<ServerList> SERVERS = std::make_shared<ServerList>();

  void Init(const std::string& name, std::int32_t options);
  // Sends PACKET to TONETNAME, the default server when blank, or every server.
  void Send();
  void TakeEvent(std::int32_t event) override;
  void Kill() override;

  virtual void GetServers();
  virtual void UseNextServer();
  // Called after the list was refreshed because the servers changed.
  virtual void ServersChanged() {}

 private:
  void SendOne();

  // The list Init made; Kill lets go of it, and later news of the servers
  // is ignored.
  std::shared_ptr<ServerList> MYSERVERS;
};

}  // namespace service_objects
