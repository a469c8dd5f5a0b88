// Starts the node's transport and reports who this node is on the network.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ini_key_value_store.h"
#include "platform/local_host.h"
#include "platform/user_account.h"
#include "platform/xdg_paths.h"
#include "transport/transport.h"

int main(int argc, char** argv) {
  platform::IniKeyValueStore identity(platform::IdentityFile(), "GUID");
  platform::SystemLocalHost host;

  wirelay::TransportEnvironment environment;
  environment.arguments.assign(argv + 1, argv + argc);
  environment.program_path = argv[0];
  environment.identity_store = &identity;
  environment.local_host = &host;
  environment.message_box = [](std::string_view title, std::string_view text) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(text.size()), text.data());
  };
  environment.owner_name = platform::UserFullName();
  environment.organization = platform::EnvironmentValue("ORGANIZATION");

  wirelay::Transport transport(std::move(environment));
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
