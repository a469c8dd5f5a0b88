#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// IPv4 addresses are kept as the four bytes in network order packed into a
// uint32_t exactly as they sit in memory (the resolver's form).
using Ipv4 = std::uint32_t;

// The machine's name and addresses, as the transport needs them.
class LocalHost {
 public:
  struct Resolution {
    std::vector<Ipv4> addresses;
    int error = 0;  // a socket error number (11001 host not found, ...) when empty
  };

  virtual ~LocalHost() = default;
  virtual std::string HostName() = 0;
  virtual Resolution Resolve(const std::string& name) = 0;
  // Every IPv4 address of every interface that is up, loopback included.
  virtual std::vector<Ipv4> InterfaceAddresses() = 0;
  // Where a broadcast to the local networks goes: 255.255.255.255, then the
  // directed broadcast address of every IPv4 interface that is up and can
  // broadcast, loopback aside.
  virtual std::vector<Ipv4> BroadcastAddresses() = 0;
  // The official name of an address, blank when unknown.
  virtual std::string ReverseLookup(Ipv4 address) = 0;
};

// The real machine.
class SystemLocalHost final : public LocalHost {
 public:
  std::string HostName() override;
  Resolution Resolve(const std::string& name) override;
  std::vector<Ipv4> InterfaceAddresses() override;
  std::vector<Ipv4> BroadcastAddresses() override;
  std::string ReverseLookup(Ipv4 address) override;
};

// Where a broadcast on the network of an interface's `address` under
// `netmask` goes (all in network order): the broadcast address the system
// `reported`, or, for an address added without one (reported as 0 or as
// the address itself), the directed broadcast of its network. 0 where there
// is none: loopback addresses and /31 and /32 networks.
Ipv4 InterfaceBroadcast(Ipv4 address, Ipv4 netmask, Ipv4 reported);

std::string DottedIpv4(Ipv4 address);
// True and the address when `text` is a dotted IPv4 address.
bool ParseDottedIpv4(const std::string& text, Ipv4& address);

}  // namespace platform
