// Remote close-down against the in-memory network: an administrator's copy
// (pc1) commands the close-down servers of the others, which show what they
// are told through recorded notices.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "service_objects/close_down_commands.h"
#include "service_objects/net_auto_close_server.h"
#include "service_objects/net_close_apps.h"
#include "support/fake_network.h"
#include "support/object_thread.h"
#include "support/recorded_notices.h"

namespace service_objects {
namespace {

using testing_support::FakeNetwork;
using testing_support::FakeNode;
using testing_support::PumpedThread;
using testing_support::RecordedNotices;

// Both the sender and the server register under this name, and Arrive stamps it on hand-built
// packets so they are addressed to the same service the server was started on.
constexpr char kService[] = "CloseDown";
const NodeIdentity kAdmin{7001, 1};  // pc1 of the fake network

// Overrides CloseApplication so that a close-down adds one to the test's counter instead of ending
// the test program, which lets each test count closes.
class CountingServer final : public NetAutoCloseServer {
 public:
  CountingServer(EventDispatcher& dispatcher, CloseDownNotices& notices,
                 std::vector<NodeIdentity> trusted, int& closed)
      : NetAutoCloseServer(dispatcher, notices, std::move(trusted)), closed_(closed) {}
  void CloseApplication() override { ++closed_; }

 private:
  // Bound to Office::closed, which is declared before Office::server and is therefore destroyed
  // after it, so the reference never outlives its target.
  int& closed_;
};

// pc1 sends; pc2 trusts `trusted` and counts its closes.
struct Office {
  // By default only kAdmin, the sender's own identity, is trusted. The server is started before
  // the sender, so the sender's Init, which fetches its first server list, already finds pc2
  // without a Settle.
  explicit Office(std::vector<NodeIdentity> trusted = {kAdmin}) {
    server = std::make_unique<CountingServer>(server_thread.dispatcher(), notices,
                                              std::move(trusted), closed);
    // The tests read these values back as each notice's hundredths: a warning shows for 4500
    // hundredths (45 s) and a close-down for 1000 (10 s).
    server->WARNINGTIMER = 4500;
    server->CLOSEDOWNTIMER = 1000;
    // ShutDownAll sends no text (BINDATALEN 0), so this is the text a close-down notice shows.
    server->DEFAULTCLOSEDOWNMESSAGE = "Closing now.";
    server->Init(kService, wirelay::kServiceStart);
    // Keeps the sender's errors out of message boxes; tests still read them through ERRORSTRING
    // and the sender thread's log.
    sender.SUPPRESSERRORMSG = true;
    sender.Init(kService, wirelay::kServiceStart);
  }
  // One thread's events can post work to the other thread, so a single pass is not enough. The
  // loop repeats until a full round of both threads handles nothing.
  void Settle() {
    for (bool any = true; any;) {
      any = sender_thread.Pump() > 0;
      // The server thread is pumped before `|| any`, so it always runs in every round even when
      // the sender already had events.
      any = server_thread.Pump() > 0 || any;
    }
  }
  // A packet as it arrives at pc2 from `from`, lengths as the sender claims.
  void Arrive(std::int32_t command, std::string data, std::int32_t length, const FakeNode& from) {
    // Bypasses the sender object, so a test can forge the command, the origin, and a BINDATALEN
    // that disagrees with the real size of the data.
    wirelay::PACKET packet;
    packet.COMMAND = command;
    packet.BINDATA = std::move(data);
    packet.BINDATALEN = length;
    packet.SERVICENAME = kService;
    packet.FROMNETNAME = from.NetName();
    packet.TONETNAME = "pc2";
    // The server sees the LocalNetID and address of `from`, so its trust check judges that node,
    // for example pc3 when `from` is stranger_node.
    ASSERT_TRUE(server_node.Deliver(packet, from.LocalNetID(), from.ip()));
    Settle();
  }
  // Searches only the server thread's log; the sender's lines are kept in sender_thread.context.
  bool Logged(std::string_view text) const { return server_thread.context.lines.Has(text); }

  // Members are declared in dependency order. The nodes are references into `network`, the threads
  // use the nodes, and `notices` and `closed` come before `server`, which refers to both.
  FakeNetwork network;
  FakeNode& sender_node = network.AddNode();
  FakeNode& server_node = network.AddNode();
  // AddNode names nodes pc1, pc2 and pc3 in call order. The stranger runs no object and offers
  // nothing; it is used only as an origin for forged packets.
  FakeNode& stranger_node = network.AddNode();
  PumpedThread sender_thread{sender_node, {"/wirelaylog"}};
  PumpedThread server_thread{server_node, {"/wirelaylog"}};
  RecordedNotices notices;
  int closed = 0;
  std::unique_ptr<CountingServer> server;
  NetCloseApps sender{sender_thread.dispatcher()};
};

TEST(CloseDownServer, AWarningShowsItsTextAndSender) {
  struct Case {
    const char* name;
    std::string sent;
    std::string shown;
  };
  // The shown text is limited to 400 characters. In the "over the limit" case, 403 characters are
  // sent, so "bcd" is dropped and exactly a400 remains.
  const std::string a400(400, 'a');
  // In "cut at characters", 399 'a' plus two two-byte characters makes 401 characters. The cut to
  // 400 keeps one whole character, whereas a cut at 400 bytes would split the first one.
  const Case cases[] = {
      {"plain", "X", "X"},
      {"blank", "   ", NetAutoCloseServer::kDefaultWarning},
      {"empty", "", NetAutoCloseServer::kDefaultWarning},
      {"over the limit", a400 + "bcd", a400},
      // Characters, not bytes: "é" is two bytes inside the program.
      {"cut at characters", std::string(399, 'a') + "\xC3\xA9\xC3\xA9",
       std::string(399, 'a') + "\xC3\xA9"},
      {"trailing blanks", "Save your work   ", "Save your work"},
  };
  // Each case uses a fresh Office so that neither the recorded notices nor the log carry over from
  // the case before.
  for (const Case& c : cases) {
    Office office;
    office.sender.WarnAll(c.sent);
    office.Settle();
    ASSERT_EQ(office.notices.shown.size(), 1u) << c.name;
    const auto& shown = office.notices.shown[0];
    EXPECT_EQ(shown.kind, "warning") << c.name;
    EXPECT_EQ(shown.text, c.shown) << c.name;
    EXPECT_EQ(shown.sender_line, "Message sent from pc1") << c.name;
    EXPECT_EQ(shown.hundredths, 4500) << c.name;
    EXPECT_TRUE(
        office.Logged("[Net] NetAutoCloseServer.Process - Warning message received from pc1"))
        << c.name;
    EXPECT_EQ(office.closed, 0) << c.name;
  }
}

// The first Office shows that a blank DEFAULTWARNINGMESSAGE is filled with kDefaultWarning; the
// server set up below shows that a preset text is kept.
TEST(CloseDownServer, InitFillsInOnlyABlankDefaultWarning) {
  Office office;
  EXPECT_EQ(office.server->DEFAULTWARNINGMESSAGE, NetAutoCloseServer::kDefaultWarning);

  FakeNetwork network;
  FakeNode& node = network.AddNode();
  PumpedThread thread(node, {"/wirelaylog"});
  NetServer first(thread.dispatcher());  // the program's messenger readies the log
  first.Init("Messenger", wirelay::kServiceStart);
  RecordedNotices notices;
  // An empty trusted list still lets the server start and offer its service, as checked below.
  NetAutoCloseServer server(thread.dispatcher(), notices, {});
  server.DEFAULTWARNINGMESSAGE = "Office rule";
  server.Init(kService, wirelay::kServiceStart);
  EXPECT_EQ(server.DEFAULTWARNINGMESSAGE, "Office rule");
  EXPECT_EQ(server.DEFAULTCLOSEDOWNMESSAGE, "");  // gets no default
  EXPECT_TRUE(node.Offers(kService));             // announced to the others
  EXPECT_TRUE(
      thread.context.lines.Has("[Net] NetAutoCloseServer.Init - Starting AutoCloseServer Object"));
}

// The program closes once the notice has run its time, and not before; what
// comes after that is ignored.
TEST(CloseDownServer, AShutdownClosesTheProgramWhenItsNoticeEnds) {
  // closed stays 0 until the test calls notices.end_close_down, which stands for the close-down
  // notice running out its time.
  Office office;
  office.sender.ShutDownAll();
  office.Settle();
  ASSERT_EQ(office.notices.shown.size(), 1u);
  EXPECT_EQ(office.notices.shown[0].kind, "close-down");
  EXPECT_EQ(office.notices.shown[0].text, "Closing now.");
  EXPECT_EQ(office.notices.shown[0].sender_line, "Message sent from pc1");
  EXPECT_EQ(office.notices.shown[0].hundredths, 1000);
  EXPECT_TRUE(office.Logged("Shutdown message received from pc1"));
  EXPECT_EQ(office.closed, 0);
  EXPECT_TRUE(office.server->ShuttingDown());

  // After ShuttingDown turns true, a new warning and a second shutdown each show nothing, so shown
  // keeps its single entry.
  office.sender.WarnAll("Too late");
  office.sender.ShutDownAll();
  office.Settle();
  EXPECT_EQ(office.notices.shown.size(), 1u);
  EXPECT_TRUE(office.Logged("ignored: the program is already closing"));

  // Calling the callback once closes the program exactly once.
  office.notices.end_close_down();
  EXPECT_EQ(office.closed, 1);
}

// The warning has not ended when the shutdown arrives; both notices are recorded in arrival order,
// and only the end of the close-down notice closes the program.
TEST(CloseDownServer, AShutdownDuringAWarningIsShownAtOnce) {
  Office office;
  office.sender.WarnAll("Save your work");
  office.sender.ShutDownAll();
  office.Settle();
  ASSERT_EQ(office.notices.shown.size(), 2u);
  EXPECT_EQ(office.notices.shown[0].kind, "warning");
  EXPECT_EQ(office.notices.shown[1].kind, "close-down");
  office.notices.end_close_down();
  EXPECT_EQ(office.closed, 1);
}

// A notice that outlives the server must not call into it.
TEST(CloseDownServer, ANoticeEndingAfterTheServerIsGoneClosesNothing) {
  Office office;
  office.sender.ShutDownAll();
  office.Settle();
  // Confirms that the callback was handed over before the server is destroyed. Calling it
  // afterwards must find the server gone and leave closed at 0.
  ASSERT_TRUE(office.notices.end_close_down);
  office.server.reset();
  office.notices.end_close_down();
  EXPECT_EQ(office.closed, 0);
}

TEST(CloseDownServer, OnlyTrustedSendersAreObeyed) {
  struct Case {
    const char* name;
    std::vector<NodeIdentity> trusted;
    std::int32_t command;
  };
  // {7001, 2} and {1, 7001} each differ from kAdmin {7001, 1}: the first in one field, the second
  // by swapping both fields. Both fields must match in order.
  const Case cases[] = {
      {"warning, someone else trusted", {{7003, 1}, {7001, 2}}, kCloseDownWarning},
      {"shutdown, someone else trusted", {{7003, 1}, {1, 7001}}, kCloseDownShutdown},
      {"warning, nobody trusted", {}, kCloseDownWarning},
      {"shutdown, nobody trusted", {}, kCloseDownShutdown},
  };
  for (const Case& c : cases) {
    Office office(c.trusted);
    office.Arrive(c.command, "Go home", 7, office.sender_node);
    EXPECT_TRUE(office.notices.shown.empty()) << c.name;
    EXPECT_FALSE(office.server->ShuttingDown()) << c.name;
    EXPECT_TRUE(office.Logged("[Net] NetAutoCloseServer.Process - Refused close-down command " +
                              std::to_string(c.command) +
                              " from 7001:1 (pc1): not a trusted administrator"))
        << c.name;
    // A refused command never reaches the "message received from" logging that an obeyed one
    // produces.
    EXPECT_FALSE(office.Logged("message received from")) << c.name;
  }
  // A trusted one among others is obeyed, whoever else is listed.
  Office office({{7003, 1}, kAdmin});
  // Both senders are obeyed: pc1 through kAdmin and pc3 through {7003, 1}. shown[1] names pc3, and
  // its empty shutdown text falls back to the default close-down message.
  office.Arrive(kCloseDownWarning, "Go home", 7, office.sender_node);
  office.Arrive(kCloseDownShutdown, "", 0, office.stranger_node);
  ASSERT_EQ(office.notices.shown.size(), 2u);
  EXPECT_EQ(office.notices.shown[1].sender_line, "Message sent from pc3");
}

// The text is read within what the packet holds, whatever length it claims.
TEST(CloseDownServer, ALyingLengthReadsOnlyWhatThePacketHolds) {
  struct Case {
    const char* name;
    std::string data;
    std::int32_t length;
    std::string shown;
  };
  // Only min(claimed length, data size) bytes are read: 16384 against "hello" reads 5 bytes and 3
  // reads "hel". A zero or negative claim reads nothing and falls back to the default. A
  // 20000-byte read is still cut to 400 characters.
  const Case cases[] = {
      {"longer than the data", "hello", 16384, "hello"},
      {"shorter than the data", "hello", 3, "hel"},
      {"negative", "hello", -5, NetAutoCloseServer::kDefaultWarning},
      {"zero with data", "hello", 0, NetAutoCloseServer::kDefaultWarning},
      {"long data, long claim", std::string(20000, 'z'), 20000, std::string(400, 'z')},
      // Bytes of the 8-bit set, one a character, shown as UTF-8.
      {"8-bit text", "Caf\xE9", 4, "Caf\xC3\xA9"},
  };
  for (const Case& c : cases) {
    Office office;
    office.Arrive(kCloseDownWarning, c.data, c.length, office.sender_node);
    ASSERT_EQ(office.notices.shown.size(), 1u) << c.name;
    EXPECT_EQ(office.notices.shown[0].text, c.shown) << c.name;
  }
}

TEST(CloseDownServer, OtherCommandsAreIgnored) {
  Office office;
  // Commands 3 and 0 are neither warning nor shutdown. They are dropped before the trust check,
  // since even the untrusted pc3 logs no refusal, and the server stays idle.
  office.Arrive(3, "Hello", 5, office.sender_node);
  office.Arrive(0, "", 0, office.stranger_node);
  EXPECT_TRUE(office.notices.shown.empty());
  EXPECT_FALSE(office.Logged("Refused"));
  EXPECT_EQ(office.server->RUNNINGSTATE, NetServer::kIdle);
}

// ---- The sender ----

TEST(CloseDownSender, ItsServiceIsPrivateAndItSendsToAll) {
  Office office;
  EXPECT_TRUE(office.sender.BROADCAST);
  EXPECT_FALSE(office.sender_node.Offers(kService));
  // services().at(0) is the sender's single registration, and the kServicePrivate bit in its
  // options is why sender_node does not offer the service.
  EXPECT_TRUE(office.sender_node.services().at(0).options & wirelay::kServicePrivate);
  ASSERT_EQ(office.sender.SERVERS->size(), 1u);  // pc2 only: the sender lists no one else
  EXPECT_EQ(office.sender.SERVERS->at(0).NETNAME, "pc2");
}

// A warning refreshes the list first; a shutdown goes to the list as it is.
TEST(CloseDownSender, OnlyAWarningRefreshesTheList) {
  Office office;
  // Counts the transport's server-list fetches, so the difference shows which command refreshed
  // the list.
  const int calls = office.sender_node.get_server_calls;
  office.sender.ShutDownAll();
  EXPECT_EQ(office.sender_node.get_server_calls, calls);
  office.sender.WarnAll("Hello");
  EXPECT_EQ(office.sender_node.get_server_calls, calls + 1);
  EXPECT_TRUE(office.sender_thread.context.lines.Has(
      "[Net] NetCloseApps.SendShutdown - Sending Shutdown to all machines"));
  EXPECT_TRUE(office.sender_thread.context.lines.Has(
      "[Net] NetCloseApps.SendWarning - Sending Warning to all machines"));
  const auto& sent = office.sender_node.sent;
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].COMMAND, kCloseDownShutdown);
  // The shutdown is sent with no text, so the server shows its DEFAULTCLOSEDOWNMESSAGE.
  EXPECT_EQ(sent[0].BINDATALEN, 0);
  EXPECT_EQ(sent[1].COMMAND, kCloseDownWarning);
  EXPECT_EQ(sent[1].BINDATA, "Hello");
  EXPECT_EQ(sent[1].BINDATALEN, 5);
  // The warning is a single packet, with neither ordered-set flag in OPTIONS.
  EXPECT_EQ(sent[1].OPTIONS, 0);
}

// Three copies offer the service; the sender is given names to command.
struct BiggerOffice : Office {
  // pc4 and pc5 only register the service with NetSetService and run no server object; Settle lets
  // the sender's list pick them up.
  BiggerOffice() {
    for (int i = 0; i < 2; ++i) {
      FakeNode& node = network.AddNode();  // pc4, pc5
      node.NetSetService(wirelay::kServiceRecordSize, {kService, 1, 0x500, wirelay::kServiceStart});
    }
    Settle();
  }
  // Lists the receiver name of each packet sent with `command`, in sending order.
  std::vector<std::string> Receivers(std::int32_t command) const {
    std::vector<std::string> to;
    for (const auto& p : sender_node.sent) {
      if (p.COMMAND == command) to.push_back(p.TONETNAME);
    }
    return to;
  }
};

TEST(CloseDownSender, EachNamedCopyGetsOneCommand) {
  BiggerOffice office;
  ASSERT_EQ(office.sender.SERVERS->size(), 3u);
  const std::vector<std::string> names = {"pc2", "pc5", "pc2", "  "};
  office.sender.WarnSelected(names, "Hello");
  // The duplicate pc2 and the blank entry are skipped, so each named copy gets one command, in the
  // order it was first named.
  EXPECT_EQ(office.Receivers(kCloseDownWarning), (std::vector<std::string>{"pc2", "pc5"}));
  office.sender.ShutDownSelected(names);
  EXPECT_EQ(office.Receivers(kCloseDownShutdown), (std::vector<std::string>{"pc2", "pc5"}));
  EXPECT_EQ(office.sender.ERROR, 0);

  // Nothing chosen: nothing sent.
  office.sender_node.sent.clear();
  office.sender.WarnSelected({}, "Hello");
  office.sender.ShutDownSelected({});
  EXPECT_TRUE(office.sender_node.sent.empty());

  // All: every listed copy once, after the selections' single sends.
  office.sender.ShutDownAll();
  // The order pc2, pc4, pc5 follows the sender's SERVERS list, not any earlier selection.
  EXPECT_EQ(office.Receivers(kCloseDownShutdown), (std::vector<std::string>{"pc2", "pc4", "pc5"}));
}

// A chosen copy the transport no longer knows is reported; the others are
// still commanded.
TEST(CloseDownSender, ACopyThatHasGoneIsReported) {
  BiggerOffice office;
  // pc9 is named first, yet its failure does not stop pc4 from being commanded.
  office.sender.ShutDownSelected({"pc9", "pc4"});
  EXPECT_EQ(office.Receivers(kCloseDownShutdown), (std::vector<std::string>{"pc4"}));
  EXPECT_TRUE(office.sender_thread.context.lines.Has(
      "Error = -12 = An error occurred while attempting to send a packet from service "
      "CloseDown"));
  // The same -12 failure is logged and also kept in ERRORSTRING, since message boxes are
  // suppressed.
  EXPECT_NE(office.sender.ERRORSTRING.find("The error number was -12"), std::string::npos);
}

// A lone node offers nothing, so WarnAll's refresh finds no server and ShutDownAll has an empty
// list. Neither sends anything, and no message box is opened.
TEST(CloseDownSender, AllWithNobodyListedSendsNothing) {
  FakeNetwork network;
  FakeNode& node = network.AddNode();
  PumpedThread thread(node);
  NetCloseApps sender(thread.dispatcher());
  sender.SUPPRESSERRORMSG = true;
  sender.Init(kService, wirelay::kServiceStart);
  sender.WarnAll("Hello");
  sender.ShutDownAll();
  EXPECT_TRUE(node.sent.empty());
  EXPECT_TRUE(thread.context.boxes.empty());
}

TEST(CloseDownText, TravelsInTheEightBitSetCutToItsLimit) {
  // Converts UTF-8 to one byte per character, drops trailing blanks and cuts to 400 characters.
  EXPECT_EQ(CloseDownTextForWire("Caf\xC3\xA9  "), "Caf\xE9");
  // 398 'a' plus three three-byte euro signs makes 401 characters; the cut to 400 keeps two, and
  // each becomes one byte on the wire.
  EXPECT_EQ(CloseDownTextForWire(std::string(398, 'a') + "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"),
            std::string(398, 'a') + "\x80\x80");  // the euro sign is one 8-bit character
  EXPECT_EQ(CloseDownTextFromWire("\x80", 1), "\xE2\x82\xAC");
}

}  // namespace
}  // namespace service_objects
