#include "platform/local_host.h"

#include <gtest/gtest.h>

namespace {

// A string that fails to parse fails the test with that string in the message, and the helper
// yields 0.
platform::Ipv4 Ip(const char* dotted) {
  platform::Ipv4 ip = 0;
  EXPECT_TRUE(platform::ParseDottedIpv4(dotted, ip)) << dotted;
  return ip;
}

TEST(InterfaceBroadcast, ComesFromTheNetmaskWhenTheAddressWasAddedWithoutOne) {
  struct Case {
    const char* address;
    const char* netmask;
    const char* reported;   // what the system gives as the broadcast address
    const char* broadcast;  // blank: none
  };
  const Case cases[] = {
      {"10.82.0.1", "255.255.255.0", "0.0.0.0", "10.82.0.255"},
      {"10.82.0.1", "255.255.255.0", "10.82.0.1", "10.82.0.255"},  // bare "ip addr add"
      {"10.82.0.1", "255.255.255.0", "10.82.0.255", "10.82.0.255"},
      {"10.82.0.1", "255.255.0.0", "10.82.0.255", "10.82.0.255"},  // as set, even if odd
      {"172.16.5.9", "255.240.0.0", "0.0.0.0", "172.31.255.255"},
      {"192.168.1.77", "255.255.255.192", "0.0.0.0", "192.168.1.127"},
      {"10.1.2.3", "255.0.0.0", "10.1.2.3", "10.255.255.255"},
      {"192.168.9.1", "255.255.255.252", "0.0.0.0", "192.168.9.3"},
      {"192.168.9.1", "255.255.255.254", "0.0.0.0", ""},  // /31: both addresses are hosts
      {"192.168.9.1", "255.255.255.254", "192.168.9.1", ""},
      {"192.168.9.1", "255.255.255.255", "0.0.0.0", ""},  // /32
      {"127.0.0.1", "255.0.0.0", "0.0.0.0", ""},
      {"127.0.1.1", "255.255.255.0", "127.0.1.255", ""},
  };
  for (const Case& c : cases) {
    // Comparing the dotted forms makes a failure print readable addresses instead of raw integers.
    const platform::Ipv4 expected = *c.broadcast == '\0' ? 0 : Ip(c.broadcast);
    EXPECT_EQ(platform::DottedIpv4(
                  platform::InterfaceBroadcast(Ip(c.address), Ip(c.netmask), Ip(c.reported))),
              platform::DottedIpv4(expected))
        << c.address << " " << c.netmask << " " << c.reported;
  }
}

}  // namespace
