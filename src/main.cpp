// Starts the node's transport and reports who this node is on the network.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ini_key_value_store.h"
#include "platform/local_host.h"
#include "platform/xdg_paths.h"
#include "transport/system_environment.h"

int main(int argc, char** argv) {
  platform::IniKeyValueStore identity(platform::IdentityFile(), "GUID");
  platform::SystemLocalHost host;

  wirelay::Transport transport(wirelay::SystemEnvironment(argc, argv, identity, host));
  const wirelay::NetID id = transport.LocalNetID();
  std::printf("Bureau Telegraph 1.4b build 43\n");
  std::printf("NetName:     %s\n", transport.NetName().c_str());
  std::printf("Description: %s\n", transport.Description().c_str());
  std::printf("Node:        GUID %d %d, run %d, ports %u/%u\n", id.GUID1, id.GUID2, id.RUNID,
              id.SPORT, id.DGPORT);
  std::string addresses;
  for (platform::Ipv4 ip : transport.LocalIPs()) addresses += " " + platform::DottedIpv4(ip);
  std::printf("Addresses:  %s\n", addresses.c_str());
  return transport.LoadFailed() ? 1 : 0;
}
