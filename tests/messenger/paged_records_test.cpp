#include "messenger/paged_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messenger/address_file.h"
#include "messenger/messages_file.h"
#include "support/temp_folder.h"

namespace messenger {
namespace {

// 250 messages, one a minute; every third one still queued.
class PagedMessagesTest : public ::testing::Test {
 protected:
  static constexpr int kMessages = 250;

  void SetUp() override {
    ASSERT_TRUE(messages.Open(folder.path()).ok());
    platform::RecordStore::WriteBatch batch(messages.Store());
    for (int i = 0; i < kMessages; ++i) {
      MessageRecord m;
      m.GUID1 = 7;
      m.MESSAGEID = i;
      m.SENT = 1;
      m.SENTNOTCONFIRMED = i % 3 == 0 ? 1 : 0;
      m.SENTDATE = 80000;
      m.SENTTIME = 100 + i * 6000;
      m.TEXT = std::to_string(i);
      ASSERT_TRUE(messages.Insert(m).ok());
    }
    ASSERT_TRUE(batch.Commit().ok());
  }

  // Every row of the list, in row order, read in the order given.
  std::vector<std::string> Rows(PagedRecords<MessagesFormat>& list,
                                const std::vector<std::int64_t>& order) {
    std::vector<std::string> texts(static_cast<std::size_t>(list.size()));
    for (std::int64_t row : order) {
      const auto* entry = list.At(row);
      if (entry == nullptr) return {};
      texts[static_cast<std::size_t>(row)] = entry->record.TEXT;
    }
    return texts;
  }

  testing_support::TempFolder folder;
  MessagesFile messages;
};

// However the rows are visited, and whichever pages were dropped meanwhile,
// each row holds the same record: the full read in key order.
TEST_F(PagedMessagesTest, RowsHoldTheKeysRecordsInOrderWhateverTheReadingOrder) {
  struct View {
    MessagesKey key;
    std::optional<std::int64_t> first;
  };
  for (const View view :
       {View{MessagesKey::DateKey, std::nullopt}, View{MessagesKey::DISPLAYSENTNOTCONFIRMED, 1}}) {
    std::vector<std::string> expected;
    MessageRecord m;
    messages.SetToStart(view.key, view.first);
    while (messages.Next(m).ok()) expected.push_back(m.TEXT);

    // Small pages and few kept, so reading crosses and drops pages.
    PagedRecords<MessagesFormat> list(messages, 7, 3);
    ASSERT_TRUE(list.Show(view.key, view.first).ok());
    ASSERT_EQ(list.size(), static_cast<std::int64_t>(expected.size()));
    std::vector<std::int64_t> forward;
    std::vector<std::int64_t> backward;
    std::vector<std::int64_t> jumping;
    for (std::int64_t r = 0; r < list.size(); ++r) {
      forward.push_back(r);
      backward.push_back(list.size() - 1 - r);
      jumping.push_back((r * 37) % list.size());
    }
    EXPECT_EQ(Rows(list, forward), expected);
    EXPECT_EQ(Rows(list, backward), expected);
    EXPECT_EQ(Rows(list, jumping), expected);
    EXPECT_EQ(list.At(-1), nullptr);
    EXPECT_EQ(list.At(list.size()), nullptr);
  }
}

TEST_F(PagedMessagesTest, NewestFirstAndAReloadShowsADeletion) {
  PagedRecords<MessagesFormat> list(messages, 16);
  ASSERT_TRUE(list.Show(MessagesKey::DateKey).ok());
  EXPECT_EQ(list.At(0)->record.TEXT, std::to_string(kMessages - 1));
  EXPECT_EQ(list.At(kMessages - 1)->record.TEXT, "0");

  // The kept place of a row makes its record current for a delete.
  messages.RestorePosition(list.At(1)->position);
  ASSERT_TRUE(messages.DeleteCurrent().ok());
  ASSERT_TRUE(list.Reload().ok());
  EXPECT_EQ(list.size(), kMessages - 1);
  EXPECT_EQ(list.At(1)->record.TEXT, std::to_string(kMessages - 3));
}

TEST_F(PagedMessagesTest, ARowGoneSinceCountingReadsAsAbsent) {
  PagedRecords<MessagesFormat> list(messages, 16);
  ASSERT_TRUE(list.Show(MessagesKey::DateKey).ok());
  messages.RestorePosition(list.At(0)->position);
  ASSERT_TRUE(messages.DeleteCurrent().ok());
  // Page 0 is kept; the rows of an unread page near the start are one short.
  EXPECT_EQ(list.At(0)->record.TEXT, std::to_string(kMessages - 1));
  EXPECT_EQ(list.At(100)->record.TEXT, std::to_string(kMessages - 102));
  messages.Close();
  EXPECT_EQ(list.At(200), nullptr);
  EXPECT_EQ(list.last_error().code, StoreCode::NotOpen);
}

TEST(PagedAddressesTest, RowOfFindsTheFirstEqualOrFollowingNameIgnoringCase) {
  testing_support::TempFolder folder;
  AddressFile addresses;
  ASSERT_TRUE(addresses.Open(folder.path()).ok());
  for (const char* last : {"Smith", "adams", "SMALL", "Brown", "zed"}) {
    AddressRecord a;
    a.LASTNAME = last;
    ASSERT_TRUE(addresses.Insert(a).ok());
  }
  PagedRecords<AddressFormat> list(addresses);
  ASSERT_TRUE(list.Show(AddressKey::LastNameKey).ok());
  struct Case {
    const char* typed;
    std::int64_t row;
  };
  for (const Case c : {Case{"sm", 2}, Case{"SMI", 3}, Case{"b", 1}, Case{"zz", 5}}) {
    AddressRecord probe;
    probe.LASTNAME = c.typed;
    std::int64_t row = -1;
    ASSERT_TRUE(list.RowOf(probe, 1, row).ok());
    EXPECT_EQ(row, c.row) << c.typed;
  }
}

}  // namespace
}  // namespace messenger
