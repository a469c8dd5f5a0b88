// The message history's views over a small Messages file, and deleting
// from them; the texts the list shows for a message.
#include "messenger/history_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messenger/history_fixture.h"
#include "support/temp_folder.h"

namespace messenger {
namespace {

// Indexes into HistoryViews() in the order the views are listed there.
enum Tab : std::size_t { kAll, kSent, kQueued, kCurrent, kReceived };

class HistoryListTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(file.Open(folder.path()).ok()); }

  // The message numbers of the view's rows, in row order.
  static std::vector<std::int32_t> Ids(HistoryList& list) {
    std::vector<std::int32_t> ids;
    for (std::int64_t row = 0; row < list.size(); ++row) {
      const MessageRecord* m = list.At(row);
      // A row inside size for which At gives null shows as -1, so a gap fails the comparison.
      ids.push_back(m != nullptr ? m->MESSAGEID : -1);
    }
    return ids;
  }
  std::vector<std::int32_t> Ids(Tab tab) {
    HistoryList list(file, 2);  // pages of two rows, so views cross pages
    EXPECT_TRUE(list.ChooseView(tab).ok());
    return Ids(list);
  }
  std::int64_t Stored() {
    std::int64_t count = -1;
    // DateKey counts every stored message whatever its flags.
    EXPECT_TRUE(file.Count(MessagesKey::DateKey, count).ok());
    return count;
  }

  testing_support::TempFolder folder;
  MessagesFile file;
};

TEST_F(HistoryListTest, EachTabShowsItsMessagesNewestFirst) {
  ASSERT_TRUE(testing_support::FillHistory(file));
  struct Case {
    Tab tab;
    const char* title;
    std::vector<std::int32_t> ids;
  };
  for (const Case& c :
       {Case{kAll, "&All Messages", {6, 5, 4, 3, 2, 1}},
        Case{kSent, "All &Sent Messages", {6, 3, 1}}, Case{kQueued, "&Queued Messages", {3}},
        Case{kCurrent, "C&urrent Messages", {5, 4}},
        Case{kReceived, "All &Received Messages", {5, 4, 2}}}) {
    // The ampersands in titles mark keyboard accelerators.
    EXPECT_EQ(HistoryViews()[c.tab].title, c.title);
    EXPECT_EQ(Ids(c.tab), c.ids) << c.title;
  }
  HistoryList list(file);
  // An index one past the last view is refused with BadRecord.
  EXPECT_EQ(list.ChooseView(HistoryViews().size()).code, StoreCode::BadRecord);
}

TEST_F(HistoryListTest, ACopyThatOnlyReceivedHasNothingSentOrQueued) {
  for (const MessageRecord& m : testing_support::HistoryMessages()) {
    if (m.RECEIVED == 1) {
      ASSERT_TRUE(file.Insert(m).ok());
    }
  }
  // With only received copies stored, the all-messages view matches the received view exactly.
  EXPECT_EQ(Ids(kAll), (std::vector<std::int32_t>{5, 4, 2}));
  EXPECT_EQ(Ids(kReceived), (std::vector<std::int32_t>{5, 4, 2}));
  EXPECT_EQ(Ids(kCurrent), (std::vector<std::int32_t>{5, 4}));
  EXPECT_TRUE(Ids(kSent).empty());
  EXPECT_TRUE(Ids(kQueued).empty());
}

// The acknowledgement clears the flag in another connection, as the
// messenger does; the list sees it when it reads again.
TEST_F(HistoryListTest, AnAcknowledgedMessageLeavesTheQueueOnTheNextRead) {
  ASSERT_TRUE(testing_support::FillHistory(file));
  HistoryList list(file);
  ASSERT_TRUE(list.ChooseView(kQueued).ok());
  ASSERT_EQ(Ids(list), std::vector<std::int32_t>{3});

  MessagesFile messenger;
  ASSERT_TRUE(messenger.Open(folder.path()).ok());
  MessageRecord queued = testing_support::HistoryMessages()[2];
  MessageRecord stored;
  ASSERT_TRUE(messenger.Fetch(MessagesKey::IDKey, queued, stored).ok());
  stored.SENTNOTCONFIRMED = 0;
  // The update goes through a second MessagesFile on the same folder, so the list learns of it
  // only through Refresh. Message 3 leaves the queue but stays among the sent messages.
  ASSERT_TRUE(messenger.UpdateCurrent(stored).ok());

  ASSERT_TRUE(list.Refresh().ok());
  EXPECT_EQ(list.size(), 0);
  ASSERT_TRUE(list.ChooseView(kSent).ok());
  EXPECT_EQ(Ids(list), (std::vector<std::int32_t>{6, 3, 1}));
}

TEST_F(HistoryListTest, DeleteRemovesExactlyThatMessageAndReadsTheViewAgain) {
  ASSERT_TRUE(testing_support::FillHistory(file));
  // A message to oneself: the received copy has the sent one's identity but
  // for its flags, and must survive the sent one's deletion.
  MessageRecord to_self = testing_support::HistoryMessages()[5];
  // SENTNOTCONFIRMED stays 0 from the fixture, so this copy differs from message 6 only in its
  // sent, received and unread flags.
  to_self.SENT = 0;
  to_self.RECEIVED = 1;
  to_self.RECEIVEDNOTREAD = 1;
  ASSERT_TRUE(file.Insert(to_self).ok());

  HistoryList list(file, 2);
  ASSERT_TRUE(list.ChooseView(kSent).ok());
  ASSERT_EQ(Ids(list), (std::vector<std::int32_t>{6, 3, 1}));
  // Row 0 of the sent view is message 6, and only its sent copy goes. Six of seven records remain,
  // and the unread received copy heads the current view as the newest.
  ASSERT_TRUE(list.Delete(0).ok());
  EXPECT_EQ(Ids(list), (std::vector<std::int32_t>{3, 1}));
  EXPECT_EQ(Stored(), 6);
  EXPECT_EQ(Ids(kCurrent), (std::vector<std::int32_t>{6, 5, 4}));

  // The queued message goes from every view, and the queue is left empty.
  ASSERT_TRUE(list.ChooseView(kQueued).ok());
  ASSERT_TRUE(list.Delete(0).ok());
  EXPECT_EQ(list.size(), 0);
  EXPECT_EQ(Ids(kAll), (std::vector<std::int32_t>{6, 5, 4, 2, 1}));
  // With the queue empty, row 0 does not exist: NotFound, and the stored count stays at 5.
  EXPECT_EQ(list.Delete(0).code, StoreCode::NotFound);
  EXPECT_EQ(Stored(), 5);
}

TEST_F(HistoryListTest, AMessageGoneMeanwhileDeletesNothing) {
  ASSERT_TRUE(testing_support::FillHistory(file));
  HistoryList list(file);
  ASSERT_TRUE(list.ChooseView(kAll).ok());
  ASSERT_EQ(list.At(1)->MESSAGEID, 5);  // the page is read and kept

  MessagesFile other_window;
  ASSERT_TRUE(other_window.Open(folder.path()).ok());
  MessageRecord gone;
  ASSERT_TRUE(
      other_window.Fetch(MessagesKey::IDKey, testing_support::HistoryMessages()[4], gone).ok());
  ASSERT_TRUE(other_window.DeleteCurrent().ok());

  // Row 1 of the kept page is message 5, already deleted through the other connection. Delete
  // reports NotFound and removes nothing else, and the view read again afterwards shows the five
  // that remain.
  EXPECT_EQ(list.Delete(1).code, StoreCode::NotFound);
  EXPECT_EQ(Stored(), 5);
  EXPECT_EQ(Ids(list), (std::vector<std::int32_t>{6, 4, 3, 2, 1}));
}

TEST(HistoryTextsTest, ListTextIsTheFirst255CharactersOnOneLine) {
  const std::string a255(255, 'a');
  const std::string e_acute = "\xC3\xA9";
  std::string accented;
  for (int i = 0; i < 300; ++i) accented += e_acute;
  std::string accented_255;
  for (int i = 0; i < 255; ++i) accented_255 += e_acute;
  struct Case {
    std::string text;
    std::string shown;
  };
  for (const Case& c : {Case{"Lunch?", "Lunch?"},
                        Case{"Dear Ada,\r\nthe printer\nworks\r", "Dear Ada, the printer works "},
                        Case{"\r\n\r\n", "  "}, Case{a255, a255}, Case{a255 + "b", a255},
                        Case{accented, accented_255},
                        Case{std::string(254, 'a') + "\r\nrest", std::string(254, 'a') + " "}}) {
    // Each line break, whether "\r\n", "\n" or a lone "\r", becomes one blank, so "\r\n\r\n" gives
    // two blanks. The cut counts characters: 300 e_acute of two bytes each give 255. 254 'a'
    // followed by "\r\n" keep the 254 'a' plus one blank for the break.
    EXPECT_EQ(ListText(c.text), c.shown) << c.text.substr(0, 40);
  }
}

TEST(HistoryTextsTest, DatesAndTimesFromDayNumbers) {
  struct Case {
    std::int32_t day;
    std::int32_t time;
    const char* date;
    const char* clock;
  };
  for (const Case& c : {Case{wirelay::DayNumber(2026, 12, 16), 1 + 100 * (15 * 3600 + 4 * 60 + 59),
                             "16/12/2026", "15:04"},
                        Case{wirelay::DayNumber(2000, 2, 29), 1, "29/02/2000", "00:00"},
                        Case{4, 8'640'000, "01/01/1801", "23:59"}, Case{0, 0, "", ""},
                        Case{-5, 9'000'000, "", ""}}) {
    EXPECT_EQ(DayMonthYear(c.day), c.date) << c.day;
    // Time is one more than the hundredths of a second since midnight. 1 shows as 00:00, and
    // 8,640,000 is 8,639,999 hundredths, 23:59:59.99, shown as 23:59. 9,000,000 lies past a whole
    // day and gives empty text, as do day 0 and day -5.
    EXPECT_EQ(HoursMinutes(c.time), c.clock) << c.time;
  }
}

}  // namespace
}  // namespace messenger
