// The notification-area icon and what a new message tells the desktop,
// without a screen: the icon's menu for each state of the window, what each
// of its items does, and the window kept on top until another one opens.
#include <gtest/gtest.h>

#include "messenger_fixture.h"

namespace {

using testing_support::MessengerCopy;
using testing_support::MessengerTest;

// Each test starts one running copy, "pc1 desk"; AddCopy returns a reference, and the pointer to
// it is set before any test body runs.
class NotificationArea : public MessengerTest {
 protected:
  void SetUp() override {
    copy = &AddCopy("pc1 desk");
    copy->Start();
  }

  MessengerCopy* copy = nullptr;
};

TEST_F(NotificationArea, TheMenuGreysWhatCannotBeDoneNow) {
  struct Case {
    bool shown;
    std::uint8_t icon;
    const char* menu;
  };
  // Comparing the rows: a leading "~" greys an item and "-" is a separator. Open is greyed only
  // while the window is shown, Hide only while it is hidden, and Reset Icon only while ICONSTATUS
  // is 1.
  const Case cases[] = {
      {false, 1, "&Open|~&Hide|-|&Address Book|-|~&Reset Icon|-|E&xit"},
      {false, 2, "&Open|~&Hide|-|&Address Book|-|&Reset Icon|-|E&xit"},
      {true, 1, "~&Open|&Hide|-|&Address Book|-|~&Reset Icon|-|E&xit"},
      {true, 2, "~&Open|&Hide|-|&Address Book|-|&Reset Icon|-|E&xit"},
  };
  for (const Case& c : cases) {
    copy->view.shown = c.shown;
    copy->logic->state().ICONSTATUS = c.icon;
    // int{} makes the uint8_t print as a number rather than as a character in the failure message.
    EXPECT_EQ(copy->logic->TrayMenuText(), c.menu) << c.shown << " " << int{c.icon};
    // Building the menu text also leaves the same text in POPUPSTR.
    EXPECT_EQ(copy->logic->state().POPUPSTR, c.menu);
  }
}

TEST_F(NotificationArea, OpenAndALeftClickBringTheWindowBackReadyForTyping) {
  for (const bool by_menu : {false, true}) {
    copy->view.shown = false;
    copy->view.topmost = false;
    const int cursor_moves = copy->view.cursor_moves;
    if (by_menu) {
      // Item numbers count only the five real entries and skip the separators: 1 Open, 2 Hide, 3
      // Address Book, 4 Reset Icon, 5 Exit.
      copy->logic->TrayMenuChosen(1);
    } else {
      copy->logic->TrayClicked();
    }
    EXPECT_TRUE(copy->view.shown) << by_menu;
    EXPECT_TRUE(copy->view.topmost) << by_menu;
    // Exactly one cursor move for each reopening, so the text field is ready for typing.
    EXPECT_EQ(copy->view.cursor_moves, cursor_moves + 1) << by_menu;
  }
}

TEST_F(NotificationArea, HideResetIconAndExitDoWhatTheySay) {
  copy->Receive(1, "hello");
  // A received message switches the tray to the second icon. The assert stops the test here
  // otherwise, because the Reset Icon checks below would then prove nothing.
  ASSERT_EQ(copy->view.tray, "taskbar2.ico|New Messages Received");

  copy->logic->TrayMenuChosen(2);
  EXPECT_FALSE(copy->view.shown);

  copy->logic->TrayMenuChosen(4);
  // Reset Icon returns the state to 1, so its own menu entry is greyed again.
  EXPECT_EQ(copy->logic->state().ICONSTATUS, 1);
  EXPECT_EQ(copy->view.tray, "taskbar1.ico|Tarnwick Bureau Telegraph");
  EXPECT_EQ(copy->logic->TrayMenuText(), "&Open|~&Hide|-|&Address Book|-|~&Reset Icon|-|E&xit");
  EXPECT_EQ(copy->AllMessages().at(0).RECEIVEDNOTREAD, 1) << "the message itself stays unread";

  EXPECT_FALSE(copy->view.closed_for_good);
  copy->logic->TrayMenuChosen(5);
  EXPECT_TRUE(copy->view.closed_for_good);
}

TEST_F(NotificationArea, AMenuClosedWithoutAChoiceChangesNothing) {
  copy->Receive(1, "hello");
  const testing_support::FakeView before = copy->view;
  // 0, -1 and 6 all lie outside 1..5, as with a menu closed without a choice. None of them may
  // touch the view, the icon or the address book.
  for (const int item : {0, -1, 6}) copy->logic->TrayMenuChosen(item);
  EXPECT_EQ(copy->view.shown, before.shown);
  EXPECT_EQ(copy->view.topmost, before.topmost);
  EXPECT_EQ(copy->view.tray, before.tray);
  EXPECT_EQ(copy->view.brought_to_front, before.brought_to_front);
  EXPECT_EQ(copy->view.address_books, 0);
  EXPECT_FALSE(copy->view.closed_for_good);
  // Still 2, as the received message left it.
  EXPECT_EQ(copy->logic->state().ICONSTATUS, 2);
}

TEST_F(NotificationArea, ANewMessageKeepsTheWindowOnTopUntilTheAddressBookOpens) {
  copy->view.shown = false;
  copy->Receive(1, "hello");
  EXPECT_TRUE(copy->view.shown);
  EXPECT_TRUE(copy->view.topmost);

  copy->logic->TrayMenuChosen(3);
  EXPECT_EQ(copy->view.address_books, 1);
  // Zero address books opened under a topmost window means the topmost flag was dropped before the
  // address book appeared. The window itself stays shown.
  EXPECT_EQ(copy->view.address_books_under_topmost, 0);
  EXPECT_TRUE(copy->view.shown);
}

TEST_F(NotificationArea, ANewMessageTellsTheDesktopWhoWroteAndItsFirstLine) {
  // Each notification is "sender|first non-blank line, trimmed". So "Lunch at one?  \r\n..." gives
  // "Lunch at one?", and the second text skips its blank lines and leading tab. Empty text and
  // sender give "|", and message 4 received twice gives one entry.
  copy->Receive(1, "Lunch at one?  \r\nThe usual place.", "Olga");
  copy->Receive(2, "\r\n  \r\n\tSee above  \r\n", "Olga");
  copy->Receive(3, "", "");
  copy->Receive(4, "only once", "pc9 desk");
  copy->Receive(4, "only once", "pc9 desk");  // sent again: stored before, nothing new
  EXPECT_EQ(copy->view.notifications,
            (std::vector<std::string>{"Olga|Lunch at one?", "Olga|See above", "|",
                                      "pc9 desk|only once"}));
}

}  // namespace
