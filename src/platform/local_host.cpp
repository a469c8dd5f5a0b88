/*
 * Answers questions about the local machine through the POSIX resolver and interface list, keeping
 * every IPv4 address in network byte order as the system hands it over. Resolver failures become
 * the numbers chosen by ResolverErrorNumber. Each interface walk frees the getifaddrs list before
 * returning. InterfaceBroadcast keeps the address arithmetic apart from the system, on plain
 * numbers, and BroadcastAddresses applies it to each interface.
 */
#include "platform/local_host.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace platform {
namespace {

// Resolver failures are reported with the socket error numbers peers and
// log readers know.
int ResolverErrorNumber(int eai) {
  switch (eai) {
    case EAI_AGAIN:
      return 11002;  // WSATRY_AGAIN
    case EAI_FAIL:
      return 11003;  // WSANO_RECOVERY
    case EAI_NODATA:
      return 11004;  // WSANO_DATA
    case EAI_MEMORY:
      return 8;  // WSA_NOT_ENOUGH_MEMORY
    default:
      return 11001;  // WSAHOST_NOT_FOUND
  }
}

}  // namespace

std::string SystemLocalHost::HostName() {
  std::array<char, 256> name{};
  // Passes one byte less than the buffer, so the zero-filled last byte still ends the string even
  // when the name is cut short.
  if (::gethostname(name.data(), name.size() - 1) != 0) return {};
  return name.data();
}

LocalHost::Resolution SystemLocalHost::Resolve(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (rc != 0) return {{}, ResolverErrorNumber(rc)};
  Resolution result;
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    const auto* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
    // With AF_INET hints every entry is a sockaddr_in, and its address is taken as is, already in
    // network order.
    result.addresses.push_back(sin->sin_addr.s_addr);
  }
  ::freeaddrinfo(found);
  // A successful lookup that yields no address gets the no-data number, so an empty list always
  // carries an error.
  if (result.addresses.empty()) result.error = 11004;
  return result;
}

std::vector<Ipv4> SystemLocalHost::InterfaceAddresses() {
  std::vector<Ipv4> addresses;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return addresses;
  for (const ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
    if ((it->ifa_flags & IFF_UP) == 0) continue;
    addresses.push_back(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr);
  }
  ::freeifaddrs(list);
  return addresses;
}

std::vector<Ipv4> SystemLocalHost::BroadcastAddresses() {
  // The limited broadcast comes first and stays even when the interface list cannot be read.
  std::vector<Ipv4> addresses = {0xFFFFFFFFu};
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return addresses;
  const auto ipv4 = [](const sockaddr* a) {
    return a != nullptr && a->sa_family == AF_INET
               ? reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr
               : Ipv4{0};
  };
  for (const ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
    if ((it->ifa_flags & IFF_UP) == 0 || (it->ifa_flags & IFF_BROADCAST) == 0) continue;
    if ((it->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const Ipv4 broadcast =
        InterfaceBroadcast(ipv4(it->ifa_addr), ipv4(it->ifa_netmask), ipv4(it->ifa_broadaddr));
    // Zero means the interface has no broadcast; the find keeps each address once, so two
    // interfaces on one network add one entry.
    if (broadcast != 0 &&
        std::find(addresses.begin(), addresses.end(), broadcast) == addresses.end()) {
      addresses.push_back(broadcast);
    }
  }
  ::freeifaddrs(list);
  return addresses;
}

std::string SystemLocalHost::ReverseLookup(Ipv4 address) {
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = address;
  std::array<char, NI_MAXHOST> host{};
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&sin), sizeof sin, host.data(), host.size(),
                    nullptr, 0, NI_NAMEREQD) != 0) {
    return {};
  }
  return host.data();
}

Ipv4 InterfaceBroadcast(Ipv4 address, Ipv4 netmask, Ipv4 reported) {
  const std::uint32_t host = ntohl(address);
  const std::uint32_t mask = ntohl(netmask);
  // 127.0.0.0/8 never leaves the machine; /31 and /32 have no broadcast address.
  if ((host >> 24) == 127 || (~mask) <= 1) return 0;
  // A reported address equal to the interface's own address is treated as not reported.
  if (reported != 0 && reported != address) return reported;
  return htonl(host | ~mask);
}

std::string DottedIpv4(Ipv4 address) {
  std::array<char, INET_ADDRSTRLEN> text{};
  in_addr in{};
  in.s_addr = address;
  ::inet_ntop(AF_INET, &in, text.data(), text.size());
  return text.data();
}

bool ParseDottedIpv4(const std::string& text, Ipv4& address) {
  in_addr in{};
  // For AF_INET, inet_pton accepts only the four-part dotted decimal form, and address is left
  // untouched on failure.
  if (::inet_pton(AF_INET, text.c_str(), &in) != 1) return false;
  address = in.s_addr;
  return true;
}

}  // namespace platform
