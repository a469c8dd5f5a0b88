// Two or three copies on a fake network: messages go out, are stored once,
// acknowledged and confirmed; messages for people offline wait and go out
// when they come back.
#include <gtest/gtest.h>

#include "messenger/message_header.h"
#include "messenger/program_constants.h"
#include "messenger_fixture.h"

namespace {

using messenger::MessageRecord;
using testing_support::MessengerCopy;
using testing_support::MessengerTest;
using testing_support::Settle;

class Exchange : public MessengerTest {
 protected:
  void SetUp() override {
    // Each copy's user is called as its fake node announces it.
    a = &AddCopy("pc1 desk");
    b = &AddCopy("pc2 desk");
    a->Start();
    b->Start();
    Settle({a, b});
  }
  MessengerCopy* a = nullptr;
  MessengerCopy* b = nullptr;
};

TEST_F(Exchange, AMessageIsStoredOnceAtTheReceiverAndConfirmedAtTheSender) {
  ASSERT_TRUE(a->Row("pc2 desk")) << "the receiver is in the To list";
  a->SendTo("pc2 desk", "Lunch at one?  ");
  EXPECT_EQ(a->view.Status(messenger::MainView::Zone::Status), "Message on it's way...");
  Settle({a, b});

  const auto received = b->AllMessages();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].TEXT, "Lunch at one?") << "trailing blanks go";
  EXPECT_EQ(received[0].FROMFIELD, "pc1 desk");
  EXPECT_EQ(received[0].TOFIELD, "pc2 desk");
  EXPECT_EQ(received[0].TONETNAME, "pc2");
  EXPECT_EQ(received[0].RECEIVED, 1);
  EXPECT_EQ(received[0].RECEIVEDNOTREAD, 1);
  EXPECT_EQ(received[0].SENT, 0);
  EXPECT_EQ(received[0].GUID1, a->program.own_id.GUID1);

  const auto sent = a->AllMessages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].SENT, 1);
  EXPECT_EQ(sent[0].SENTNOTCONFIRMED, 0) << "the acknowledgement confirmed it";
  EXPECT_EQ(sent[0].TOFIELD, "pc2 desk");
  EXPECT_EQ(a->view.Status(messenger::MainView::Zone::Status), "Message sent successfully.");

  // The receiver announces it.
  EXPECT_TRUE(b->view.shown);
  EXPECT_EQ(b->view.tray, "taskbar2.ico|New Messages Received");
  EXPECT_EQ(b->view.sounds, std::vector<std::string>{"Alert.wav"});
  EXPECT_EQ(b->view.Status(messenger::MainView::Zone::Unread), "1 of 1 unread");
  EXPECT_NE(b->view.Text().find(" Message from: pc1 desk\r\n"), std::string::npos);
  ASSERT_TRUE(b->Row("pc1 desk"));
  EXPECT_EQ(b->view.SelectedPerson(), b->Row("pc1 desk")) << "the sender is chosen for a reply";
}

TEST_F(Exchange, TheMessageNumberGrowsWithEverySend) {
  a->SendTo("pc2 desk", "one");
  a->SendTo("pc2 desk", "two");
  Settle({a, b});
  const auto sent = a->AllMessages();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].MESSAGEID, sent[1].MESSAGEID);
  EXPECT_EQ(a->settings.ReadInteger("NextMessageID", 0), 3);
}

TEST_F(Exchange, AResentMessageIsStoredOnceAndAcknowledgedAgain) {
  a->SendTo("pc2 desk", "hello");
  Settle({a, b});
  // The acknowledgement was lost: the message is still unconfirmed and goes again.
  MessageRecord sent = a->AllMessages().at(0);
  sent.SENTNOTCONFIRMED = 1;
  ASSERT_TRUE(a->messages.Fetch(messenger::MessagesKey::IDKey, sent, sent).ok());
  sent.SENTNOTCONFIRMED = 1;
  ASSERT_TRUE(a->messages.UpdateCurrent(sent).ok());
  a->logic->SendQueuedMessages();
  Settle({a, b});
  EXPECT_EQ(b->AllMessages().size(), 1u);
  EXPECT_EQ(a->AllMessages().at(0).SENTNOTCONFIRMED, 0);
  EXPECT_TRUE(a->view.boxes.empty()) << a->view.boxes.front();
}

TEST_F(Exchange, AMessageWhoseAcknowledgementWasLostGoesAgainAtTheLongTick) {
  a->logic->OnTimer();             // the pass the start asked for
  b->node.next_send_result = -12;  // the acknowledgement does not go out
  a->SendTo("pc2 desk", "lost on the way back");
  Settle({a, b});
  ASSERT_EQ(b->AllMessages().size(), 1u);
  ASSERT_EQ(a->AllMessages().at(0).SENTNOTCONFIRMED, 1);

  // Nobody came or went: only the long tick sends it again.
  for (int tick = 0; tick < 10; ++tick) a->logic->OnTimer();
  Settle({a, b});
  EXPECT_EQ(a->AllMessages().at(0).SENTNOTCONFIRMED, 1) << "not before the long tick";
  a->logic->OnTimer();
  Settle({a, b});
  EXPECT_EQ(b->AllMessages().size(), 1u) << "stored once";
  EXPECT_EQ(a->AllMessages().at(0).SENTNOTCONFIRMED, 0);
}

TEST_F(Exchange, AMessageForSomeoneOfflineWaitsAndGoesOutWhenTheyAreBack) {
  b->Stop();
  Settle({a, b});
  ASSERT_TRUE(a->Row("pc2 desk")) << "people stay in the list when they go";
  EXPECT_FALSE(a->logic->people().at(*a->Row("pc2 desk")).ONLINE);

  a->SendTo("pc2 desk", "are you there?");
  EXPECT_EQ(a->view.Status(messenger::MainView::Zone::Status), "Message will be sent later.");
  ASSERT_EQ(a->view.boxes.size(), 1u);
  EXPECT_EQ(a->view.boxes[0],
            "This person is not online now.||Your message has been added to the outgoing queue "
            "and will be sent later.");
  a->logic->OnTimer();
  Settle({a, b});
  EXPECT_TRUE(b->AllMessages().empty());
  EXPECT_EQ(a->AllMessages().at(0).SENTNOTCONFIRMED, 1);

  ASSERT_EQ(b->logic->StartMessenger(), 0);
  Settle({a, b});
  EXPECT_TRUE(a->logic->state().NEEDTORESEND) << "the refresh asks for a pass";
  a->logic->OnTimer();
  Settle({a, b});
  ASSERT_EQ(b->AllMessages().size(), 1u);
  EXPECT_EQ(b->AllMessages()[0].TEXT, "are you there?");
  EXPECT_EQ(a->AllMessages().at(0).SENTNOTCONFIRMED, 0);
}

TEST_F(Exchange, PassesWithinAMinuteOfOneThatSentAreHeldBack) {
  b->Stop();
  Settle({a, b});
  a->SendTo("pc2 desk", "first");
  a->SendTo("pc2 desk", "second");
  ASSERT_EQ(b->logic->StartMessenger(), 0);
  b->node.SetReachable(false);  // nothing arrives, nothing is confirmed
  Settle({a, b});
  a->logic->OnTimer();
  EXPECT_EQ(a->node.sent.size(), 2u) << "both queued messages go in one pass";
  EXPECT_TRUE(a->logic->state().WAITBEFORERESEND);

  a->logic->state().NEEDTORESEND = true;
  a->logic->OnTimer();
  EXPECT_EQ(a->node.sent.size(), 2u) << "held back until the long tick";
  EXPECT_TRUE(a->logic->state().TRYRESENDAGAIN);

  for (int tick = 0; tick < 12 && a->node.sent.size() == 2u; ++tick) a->logic->OnTimer();
  EXPECT_EQ(a->node.sent.size(), 4u) << "the long tick runs the pass it held back";
}

// Three copies; b's messenger is caught between storing a's message and
// sending the acknowledgement, which waits for an event of its own.
class ReplyWaiting : public MessengerTest {
 protected:
  void SetUp() override {
    a = &AddCopy("pc1 desk");
    b = &AddCopy("pc2 desk");
    c = &AddCopy("pc3 desk");
    for (MessengerCopy* copy : {a, b, c}) copy->Start();
    Settle({a, b, c});
    a->SendTo("pc2 desk", "from a");
    b->thread.PumpWaiting();  // the packet is ready
    b->thread.PumpWaiting();  // collected and stored; the reply is posted
  }
  MessengerCopy* a = nullptr;
  MessengerCopy* b = nullptr;
  MessengerCopy* c = nullptr;
};

TEST_F(ReplyWaiting, AMessageSentMeanwhileLeavesTheReplyAsItWas) {
  ASSERT_EQ(b->AllMessages().size(), 1u);
  b->SendTo("pc3 desk", "from b for c");
  Settle({a, b, c});
  EXPECT_EQ(c->AllMessages().size(), 1u);
  for (const auto& record : a->AllMessages()) {
    EXPECT_NE(record.TEXT, "from b for c") << "went to a as the reply to a's message";
  }
  EXPECT_EQ(a->AllMessages().at(0).SENTNOTCONFIRMED, 0) << "the acknowledgement went out";
}

// Copies on machines of one host name share a net name, and the transport
// tells them apart by letters given in the order it heard them: after a
// restart, the name a person had may be someone else's. b goes, c takes
// b's old name, b comes back under another.
class SharedHostName : public MessengerTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    a = &AddCopy("pc1 desk");
    b = &AddCopy("pc2 desk");
    c = &AddCopy("pc3 desk");
    for (MessengerCopy* copy : {a, b, c}) copy->Start();
    Settle({a, b, c});
    b->Stop();
    Settle({a, b, c});
  }
  void MoveNames() {
    b->node.Rename("pc2A");
    c->node.Rename("pc2");
    network_.ServersChanged(c->node, std::string(messenger::kMessengerService));
    Settle({a, b, c});
  }
  MessengerCopy* a = nullptr;
  MessengerCopy* b = nullptr;
  MessengerCopy* c = nullptr;
};

TEST_P(SharedHostName, AMessageReachesItsPersonAndNobodyWhoTookTheirName) {
  const bool queued_before_the_names_moved = GetParam();
  if (!queued_before_the_names_moved) MoveNames();
  a->SendTo("pc2 desk", "for b only");
  if (queued_before_the_names_moved) MoveNames();
  a->logic->OnTimer();
  Settle({a, b, c});
  EXPECT_TRUE(c->AllMessages().empty()) << "the holder of b's old name got b's message";
  EXPECT_EQ(a->AllMessages().at(0).SENTNOTCONFIRMED, 1);

  ASSERT_EQ(b->logic->StartMessenger(), 0);
  Settle({a, b, c});
  a->logic->OnTimer();
  Settle({a, b, c});
  ASSERT_EQ(b->AllMessages().size(), 1u);
  EXPECT_EQ(b->AllMessages()[0].TEXT, "for b only");
  EXPECT_TRUE(c->AllMessages().empty());
  EXPECT_EQ(a->AllMessages().at(0).SENTNOTCONFIRMED, 0);
}

INSTANTIATE_TEST_SUITE_P(QueuedBeforeOrAfterTheNamesMoved, SharedHostName, ::testing::Bool());

}  // namespace
