/*
 * Checks the identity a Transport builds when a NodeFixture starts it: the NetID, a run id counted
 * across starts, the description and the local IPv4 list, plus store and host-lookup failures and
 * the logging switches. A fixture keeps its store, clock and captured log lines between Start
 * calls, so a later Start sees what an earlier one stored.
 */
#include <gtest/gtest.h>

#include "support/test_environment.h"

namespace wirelay {
namespace {

using testing_support::Ip;
using testing_support::NodeFixture;

TEST(Identity, FirstRunCreatesItAndTheNextRunKeepsItWithTheNextRunId) {
  NodeFixture node;  // 1 January 2000, 00:00:10
  NetID first;
  {
    auto transport = node.Start();
    first = transport->LocalNetID();
    EXPECT_EQ(first.GUID1, 100010);
    EXPECT_EQ(first.GUID2, 0x12345678);
    EXPECT_EQ(first.RUNID, 1);
    EXPECT_EQ(first.SPORT, 2376);
    EXPECT_EQ(first.DGPORT, 2326);
    EXPECT_FALSE(transport->LoadFailed());
  }
  // Moving the clock three days and changing the random value would alter a newly made GUID, so
  // equal GUID parts show they were read back; only RUNID moves on.
  node.clock.day_number += 3;
  node.random = 99;
  auto second = node.Start();
  const NetID id = second->LocalNetID();
  EXPECT_EQ(id.GUID1, first.GUID1);
  EXPECT_EQ(id.GUID2, first.GUID2);
  EXPECT_EQ(id.RUNID, 2);
}

TEST(Identity, FirstReadOfAFreshStoreLogsTheMissingKey) {
  NodeFixture node;
  auto transport = node.Start({"/netdlllogerrors"});
  EXPECT_TRUE(node.Logged("[NetDLL]  Reg_OpenKey() : Registry Entry not found. loc:ret = 2."));
  // Clearing the captured lines and ending the first transport makes the second Start read a store
  // that now holds the key, so no missing-key line may appear.
  node.lines.clear();
  transport.reset();
  node.Start({"/netdlllogerrors"});
  EXPECT_FALSE(node.Logged("Registry Entry not found"));
}

TEST(Identity, DescriptionIsComposedFromOwnerAndOrganization) {
  struct Case {
    const char* owner;
    const char* organization;
    const char* description;
  };
  // Owner and organization are joined with " at " when both are present; whitespace-only values
  // count as empty, and with nothing left the placeholder is used.
  const Case cases[] = {
      {"Ada Lovelace", "Analytical Ltd", "Ada Lovelace at Analytical Ltd"},
      {"Ada Lovelace", "", "Ada Lovelace"},
      {"", "Analytical Ltd", "Analytical Ltd"},
      {"", "", "<no description>"},
      {"   ", "  ", "<no description>"},
  };
  for (const Case& c : cases) {
    NodeFixture node;
    node.owner = c.owner;
    node.organization = c.organization;
    auto transport = node.Start();
    EXPECT_EQ(transport->Description(), c.description) << c.owner << "/" << c.organization;
    // Checking the store as well shows the composed text is saved, which a later start can then
    // read instead of composing again.
    EXPECT_EQ(node.store.ReadString("Description").value, c.description);
  }
}

TEST(Identity, StoredDescriptionWinsAndAnEmptyOneIsComposedAgain) {
  NodeFixture node;
  node.store.WriteString("Description", "Front desk");
  EXPECT_EQ(node.Start()->Description(), "Front desk");

  NodeFixture empty;
  // An empty stored value is treated as absent, so the fixture's default owner, with no
  // organization, gives the description.
  empty.store.WriteString("Description", "");
  EXPECT_EQ(empty.Start()->Description(), "Ada Lovelace");
}

TEST(Identity, ARunIdThatCannotBeStoredFailsTheLoadWithAMessage) {
  NodeFixture node;
  node.store.fail_writes = true;
  auto transport = node.Start({"/netdlllogerrors"});
  EXPECT_TRUE(transport->LoadFailed());
  ASSERT_EQ(node.message_boxes.size(), 1u);
  // The recorded message box holds two parts separated by '|'.
  EXPECT_EQ(node.message_boxes[0],
            "Wirelay loading error|Could not write to the registry. Wirelay will not be able to "
            "load");
  // The GUID is still used for this run.
  EXPECT_EQ(transport->LocalNetID().GUID1, 100010);
  EXPECT_TRUE(node.Logged("DLLStartUp() : Error. Could not store GUID in the registry."));
  EXPECT_TRUE(node.Logged("Reg_SetValue() : Error returned from RegSetValueEx.Error = 13"));
}

TEST(Identity, LocalAddressesIncludeEveryInterfaceBesidesTheResolvedName) {
  NodeFixture node;
  auto transport = node.Start();
  EXPECT_EQ(transport->NetName(), "pc1");
  // The resolved name's address comes first, followed by each interface address in order.
  EXPECT_EQ(transport->LocalIPs(),
            (std::vector<platform::Ipv4>{Ip("127.0.1.1"), Ip("127.0.0.1"), Ip("192.168.7.20")}));
}

TEST(Identity, AnUnresolvableHostStillListsItsInterfaces) {
  NodeFixture node;
  node.host.resolved.clear();
  auto transport = node.Start({"/netdlllogerrors"});
  EXPECT_TRUE(node.Logged("GetIPList() : Could not GetHostByName(). Error = (WSAHOST_NOT_FOUND)"));
  // Only the two interface addresses remain, which is enough to avoid the no-IP error.
  EXPECT_EQ(transport->LocalIPs().size(), 2u);
  EXPECT_FALSE(node.Logged("This machine has no IP number"));

  NodeFixture bare;
  bare.host.resolved.clear();
  bare.host.interfaces.clear();
  // With neither a resolved address nor an interface the list is empty and start-up logs the no-IP
  // error; /netdlllogerrors lets that error reach the log.
  bare.Start({"/netdlllogerrors"});
  EXPECT_TRUE(bare.Logged(
      "DLLStartUp() : Error. This machine has no IP number. Wirelay wont work without an IP "
      "address."));
}

TEST(Identity, LoggingSwitchesSetTheirFlags) {
  struct Case {
    const char* argument;
    bool on, all, errors_only;
  };
  // Matching ignores case and accepts shorter forms; /netdlllog turns logging on without LogAll,
  // and an unrelated switch such as /dev leaves all three flags off.
  const Case cases[] = {
      {"/netdlllogall", true, true, false},
      {"/netdlllogerrors", false, false, true},
      {"/NETALL", true, true, false},
      {"/neterrors", false, false, true},
      {"/netdlllog", true, false, false},
      {"/dev", false, false, false},
  };
  for (const Case& c : cases) {
    NodeFixture node;
    auto transport = node.Start({c.argument});
    EXPECT_EQ(transport->log().LogOn(), c.on) << c.argument;
    EXPECT_EQ(transport->log().LogAll(), c.all) << c.argument;
    EXPECT_EQ(transport->log().ErrorsOnly(), c.errors_only) << c.argument;
  }
}

TEST(Identity, LoggingOnWritesTheStartBanner) {
  NodeFixture node;
  auto transport = node.Start({"/netdlllog"});
  ASSERT_GE(node.lines.size(), 3u);
  // The banner header is padded with 79 '=' characters, and the third line must carry the packet
  // and record sizes.
  EXPECT_EQ(node.lines[0], "[NetDLL] ===== [WIRELAY] " + std::string(79, '='));
  EXPECT_EQ(node.lines[1],
            "[NetDLL] Using Wirelay DLL version = 1.0 Beta 15a in application "
            "/usr/bin/bureau-telegraph : Wirelay DLL Logging turned On");
  EXPECT_NE(node.lines[2].find("MaxICanDoPacketSize =  1254 "), std::string::npos);
  EXPECT_NE(node.lines[2].find(" Size(Net:RemoteType) = 149"), std::string::npos);
  EXPECT_TRUE(node.Logged("[NetDLL] NetDLL Info: GUID = 100010 305419896 RunID = 1 "
                          "Description = Ada Lovelace"));
}

TEST(Identity, ModuleEndTracesOnlyWithTheTraceSwitch) {
  NodeFixture node;
  node.Start({"/netdebugtrace"}).reset();
  EXPECT_TRUE(node.Logged("[NetDLL] DLLShutDown(). About to try and unload NetDLL."));
  EXPECT_TRUE(node.Logged("[NetDLL] Unloaded Wirelay DLL."));

  NodeFixture quiet;
  quiet.Start().reset();
  // Without any switch the log stays empty through both start and module end.
  EXPECT_TRUE(quiet.lines.empty());
}

}  // namespace
}  // namespace wirelay
