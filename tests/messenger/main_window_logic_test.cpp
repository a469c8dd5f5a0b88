// What the main window's buttons and timers do, without a screen: stepping
// through unread messages, Done, New and Restore, the status bar.
#include <gtest/gtest.h>

#include "messenger/history_list.h"
#include "messenger_fixture.h"

namespace {

using Zone = messenger::MainView::Zone;
using testing_support::MessengerCopy;
using testing_support::MessengerTest;

class Window : public MessengerTest {
 protected:
  void SetUp() override {
    copy = &AddCopy("pc1 desk");
    copy->Start();
  }
  // The text of the message shown, from the quote.
  std::string ShownText() const {
    const std::string text = copy->view.Text();
    const auto at = text.rfind("\r\n\r\n");
    return at == std::string::npos ? std::string() : text.substr(at + 4);
  }
  std::string Unread() const { return copy->view.Status(Zone::Unread); }

  MessengerCopy* copy = nullptr;
};

TEST_F(Window, TheQuotedFormLeavesALineForTheReplyAboveTheOriginal) {
  copy->Receive(1, "Line one\r\nLine two  ", "Olga");
  EXPECT_EQ(copy->view.Text(),
            "\r\n--------- Original -----------\r\n Message from: Olga\r\n"
            " Sent: Tuesday, 1 December 2026 09:30\r\n\r\nLine one\r\nLine two");
  EXPECT_EQ(copy->view.Status(Zone::Status), "New message received");
  EXPECT_EQ(Unread(), "1 of 1 unread");
}

TEST_F(Window, BackAndDoneStepThroughThreeUnreadMessages) {
  copy->Receive(1, "first");
  copy->Receive(2, "second");
  copy->Receive(3, "third");
  EXPECT_EQ(ShownText(), "third");
  EXPECT_EQ(Unread(), "3 of 3 unread");

  copy->logic->PressBack();
  EXPECT_EQ(ShownText(), "second");
  EXPECT_EQ(Unread(), "2 of 3 unread");

  copy->logic->PressDone();
  EXPECT_EQ(copy->view.Status(Zone::Status), "");
  EXPECT_EQ(ShownText(), "third") << "the newest is shown after Done";
  EXPECT_EQ(Unread(), "2 of 2 unread");

  copy->logic->PressBack();
  copy->logic->PressBack();
  EXPECT_EQ(ShownText(), "first");
  EXPECT_EQ(Unread(), "1 of 2 unread");
  copy->logic->PressBack();
  EXPECT_EQ(ShownText(), "first") << "Back does not wrap around";

  copy->logic->PressForward();
  copy->logic->PressForward();
  EXPECT_EQ(ShownText(), "third") << "Forward stops at the newest";
  EXPECT_EQ(Unread(), "2 of 2 unread");
}

// The history window deletes through a connection of its own.
TEST_F(Window, AShownMessageDeletedInTheHistoryLeavesTheOthersAsTheyWere) {
  copy->Receive(1, "first");
  copy->Receive(2, "second");
  copy->Receive(3, "third");
  ASSERT_EQ(Unread(), "3 of 3 unread");

  messenger::MessagesFile history_file;
  ASSERT_TRUE(history_file.Open(copy->folder).ok());
  messenger::HistoryList history(history_file);
  ASSERT_TRUE(history.ChooseView(0).ok());
  std::int64_t shown = 0;  // the three share one sending time, so find it
  while (shown < history.size() && history.At(shown)->TEXT != "third") ++shown;
  ASSERT_TRUE(history.Delete(shown).ok());
  copy->logic->MessageDeletedElsewhere();
  EXPECT_EQ(Unread(), "2 of 2 unread");

  // Done on the message that is gone marks no other one.
  copy->logic->PressDone();
  EXPECT_EQ(ShownText(), "second");
  EXPECT_EQ(Unread(), "2 of 2 unread");
  EXPECT_EQ(copy->logic->UnreadCount(), 2);
}

TEST_F(Window, DoneOnTheLastUnreadMessageHidesTheWindow) {
  copy->Receive(1, "only one");
  EXPECT_EQ(copy->view.tray, "taskbar2.ico|New Messages Received");
  copy->logic->PressDone();
  EXPECT_EQ(copy->view.Text(), "");
  EXPECT_EQ(Unread(), "0 unread");
  EXPECT_FALSE(copy->view.shown);
  EXPECT_EQ(copy->view.tray, "taskbar1.ico|Tarnwick Bureau Telegraph");
  EXPECT_EQ(copy->AllMessages().at(0).RECEIVEDNOTREAD, 0);
}

TEST_F(Window, TheFirstDoneAfterTypingOnlyBringsTheMessageBack) {
  copy->Receive(1, "read me");
  copy->view.Type("my reply" + copy->view.Text());
  copy->logic->PressDone();
  EXPECT_EQ(ShownText(), "read me");
  EXPECT_EQ(copy->view.Text().substr(0, 2), "\r\n") << "the typing is gone";
  EXPECT_EQ(copy->AllMessages().at(0).RECEIVEDNOTREAD, 1);
  copy->logic->PressDone();
  EXPECT_EQ(copy->AllMessages().at(0).RECEIVEDNOTREAD, 0);
}

TEST_F(Window, ADoneWithTextHeldRestoresTheTyping) {
  copy->view.Type("draft to someone");
  copy->Receive(1, "interruption");
  copy->logic->PressDone();
  EXPECT_EQ(copy->view.Text(), "draft to someone");
  EXPECT_EQ(copy->view.Status(Zone::Status), "Your restored message.");
  EXPECT_EQ(Unread(), "0 unread");
  EXPECT_FALSE(copy->logic->state().MESSAGESTORED);
}

TEST_F(Window, AnUnreadMessageIsShownAgainWhenTheWindowOpens) {
  copy->Receive(1, "still waiting");
  copy->logic->Close();
  copy->view = {};
  auto reopened = std::make_unique<messenger::MainWindowLogic>(
      messenger::MainWindowLogic::Parts{copy->view,
                                        copy->messages,
                                        copy->to_list,
                                        copy->settings,
                                        copy->program,
                                        copy->thread.dispatcher(),
                                        copy->notices,
                                        copy->clock,
                                        {}});
  reopened->Open();
  EXPECT_EQ(ShownText(), "still waiting");
  EXPECT_EQ(Unread(), "1 of 1 unread");
}

TEST_F(Window, SendWithNobodyChosenAsksForSomeone) {
  copy->view.Type("hello?");
  copy->logic->PressSend();
  EXPECT_EQ(copy->view.boxes,
            std::vector<std::string>{"Please select someone to send the message to"});
  EXPECT_TRUE(copy->AllMessages().empty());
}

TEST_F(Window, AStatusTextGoesBetweenTwoAndThreeMinutesLater) {
  copy->logic->SetStatusText("Message on it's way...");
  int ticks = 0;
  while (!copy->view.Status(Zone::Status).empty() && ticks < 100) {
    copy->logic->OnTimer();
    ++ticks;
  }
  // Twelve 5-second ticks make a minute; the text was written just before the first.
  EXPECT_EQ(ticks, 36);
}

TEST_F(Window, TheChosenPersonStaysChosenWhenTheListIsResorted) {
  MessengerCopy& other = AddCopy("pc2 desk");
  other.Start();
  testing_support::Settle({copy, &other});
  copy->view.SelectPerson(copy->Row("pc2 desk"));
  // "pc0" sorts first and would push the chosen row down.
  wirelay::ServerRecord early{
      "a first", "pc0", "10.0.0.9", 0, "Tarnwick_BureauTelegraph1", wirelay::NetID{5, 5, 1, 1, 1},
      'A'};
  copy->logic->messenger().SERVERS->push_back(early);
  copy->logic->messenger().ServersChanged();
  ASSERT_TRUE(copy->view.SelectedPerson());
  EXPECT_EQ(copy->logic->people().at(*copy->view.SelectedPerson()).NAME, "pc2 desk");
  EXPECT_TRUE(copy->logic->state().TOLISTCHANGED);
}

}  // namespace
