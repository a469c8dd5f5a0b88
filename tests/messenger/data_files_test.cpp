#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "messenger/address_file.h"
#include "messenger/messages_file.h"
#include "messenger/to_list_file.h"
#include "support/temp_folder.h"

namespace messenger {
namespace {

// Builds a sent copy of message id with both the sent and the not-confirmed flags at 1, so it
// enters the sent and not-confirmed keys. GUIDs and names are fixed, and the text "sent <id>" lets
// tests tell records apart by text alone.
MessageRecord Sent(std::int32_t id, std::int32_t date, std::int32_t time) {
  MessageRecord m;
  m.GUID1 = 100010;
  m.GUID2 = -7;
  m.MESSAGEID = id;
  m.SENT = 1;
  m.SENTNOTCONFIRMED = 1;
  m.TONETNAME = "RECEPTION-PC";
  m.TOFIELD = "Grace";
  m.FROMFIELD = "Ada";
  m.SENTDATE = date;
  m.SENTTIME = time;
  m.TEXT = "sent " + std::to_string(id);
  return m;
}

// Starts from Sent, so the received copy shares GUIDs, id, names, date and time, then swaps the
// flags to received and unread. Two copies of one id therefore differ only in their flags and
// text.
MessageRecord Received(std::int32_t id, std::int32_t date, std::int32_t time) {
  MessageRecord m = Sent(id, date, time);
  m.SENT = 0;
  m.SENTNOTCONFIRMED = 0;
  m.RECEIVED = 1;
  m.RECEIVEDNOTREAD = 1;
  m.TEXT = "received " + std::to_string(id);
  return m;
}

class MessagesFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(messages.Open(folder.path()).ok()); }

  // Collects the TEXT of every record a key yields, stopping at the first result that is not ok.
  // Forward starts at the beginning and uses Next; backward starts at the end and uses Previous. A
  // given first limits the walk to records whose flag has that value; nullopt walks the whole key.
  std::vector<std::string> Read(MessagesKey key, bool forward,
                                std::optional<std::int64_t> first = std::nullopt) {
    std::vector<std::string> texts;
    MessageRecord m;
    if (forward) {
      messages.SetToStart(key, first);
      while (messages.Next(m).ok()) texts.push_back(m.TEXT);
    } else {
      messages.SetToEnd(key, first);
      while (messages.Previous(m).ok()) texts.push_back(m.TEXT);
    }
    return texts;
  }
  std::int64_t Count(MessagesKey key) {
    // Starts at -1, so a failed Count both fails the EXPECT and returns a value no real count can
    // have.
    std::int64_t n = -1;
    EXPECT_TRUE(messages.Count(key, n).ok());
    return n;
  }

  testing_support::TempFolder folder;
  MessagesFile messages;
};

// Both copies store even though they share id 5. Fetch on IDKey returns the copy whose flags match
// the probe, and changing only the id to 6 finds nothing.
TEST_F(MessagesFileTest, ASentAndAReceivedCopyOfOneMessageLieSideBySide) {
  const MessageRecord sent = Sent(5, 80000, 100);
  const MessageRecord received = Received(5, 80000, 100);
  ASSERT_TRUE(messages.Insert(sent).ok());
  ASSERT_TRUE(messages.Insert(received).ok());

  MessageRecord found;
  ASSERT_TRUE(messages.Fetch(MessagesKey::IDKey, received, found).ok());
  EXPECT_EQ(found, received);
  ASSERT_TRUE(messages.Fetch(MessagesKey::IDKey, sent, found).ok());
  EXPECT_EQ(found, sent);
  MessageRecord other = received;
  other.MESSAGEID = 6;
  EXPECT_EQ(messages.Fetch(MessagesKey::IDKey, other, found).code, StoreCode::NotFound);
}

// The second record differs from the first only in its text and in the case of FROMFIELD, yet it
// still clashes. So neither of these makes a received copy distinct. The error must carry text,
// and the date key still holds only the first copy.
TEST_F(MessagesFileTest, StoringAReceivedMessageTwiceIsTheDuplicateKeyError) {
  ASSERT_TRUE(messages.Insert(Received(5, 80000, 100)).ok());
  MessageRecord again = Received(5, 80000, 100);
  again.TEXT = "a resend after a lost acknowledgement";
  again.FROMFIELD = "ADA";
  const StoreError e = messages.Insert(again);
  EXPECT_EQ(e.code, StoreCode::DuplicateKey);
  EXPECT_FALSE(e.text.empty());
  EXPECT_EQ(Read(MessagesKey::DateKey, true), std::vector<std::string>{"received 5"});
}

// Of the three received messages, only the two inserted with RECEIVEDNOTREAD 1 are in the unread
// key. The single sent message is the only one in the not-confirmed key.
TEST_F(MessagesFileTest, TheUnreadCountIsTheKeysRecordCountAndFollowsTheFlag) {
  ASSERT_TRUE(messages.Insert(Received(1, 80000, 1)).ok());
  ASSERT_TRUE(messages.Insert(Sent(2, 80000, 2)).ok());
  ASSERT_TRUE(messages.Insert(Received(3, 80000, 3)).ok());
  MessageRecord done = Received(4, 80000, 4);
  done.RECEIVEDNOTREAD = 0;
  ASSERT_TRUE(messages.Insert(done).ok());
  EXPECT_EQ(Count(MessagesKey::ReceivedNotReadKey), 2);
  EXPECT_EQ(Count(MessagesKey::SentNotConfirmedKey), 1);

  // Done: the flag clears and the message leaves the key at once.
  MessageRecord m;
  // Fetch makes message 1 current, so UpdateCurrent rewrites it. Afterwards the unread key holds
  // only message 3, while the date key still counts all four.
  ASSERT_TRUE(messages.Fetch(MessagesKey::IDKey, Received(1, 80000, 1), m).ok());
  m.RECEIVEDNOTREAD = 0;
  ASSERT_TRUE(messages.UpdateCurrent(m).ok());
  EXPECT_EQ(Count(MessagesKey::ReceivedNotReadKey), 1);
  EXPECT_EQ(Read(MessagesKey::ReceivedNotReadKey, true), std::vector<std::string>{"received 3"});
  EXPECT_EQ(Count(MessagesKey::DateKey), 4);
}

TEST_F(MessagesFileTest, ReadingTheUnreadKeyBackwardGivesTheNewestStoredFirst) {
  // Stored order, not the composing date, decides: a late arrival with an old
  // date is still the newest unread message.
  ASSERT_TRUE(messages.Insert(Received(1, 80002, 1)).ok());
  // In insert order the dates are 80002, 80003 and 80001. By date, message 2 would be newest, but
  // the unread key ends with message 3, the last one inserted.
  ASSERT_TRUE(messages.Insert(Received(2, 80003, 1)).ok());
  ASSERT_TRUE(messages.Insert(Received(3, 80001, 1)).ok());
  MessageRecord newest;
  messages.SetToEnd(MessagesKey::ReceivedNotReadKey);
  ASSERT_TRUE(messages.Previous(newest).ok());
  EXPECT_EQ(newest.MESSAGEID, 3);
  EXPECT_EQ(Read(MessagesKey::ReceivedNotReadKey, false),
            (std::vector<std::string>{"received 3", "received 2", "received 1"}));
}

TEST_F(MessagesFileTest, HistoryOrdersAreNewestFirstWithinTheirFlag) {
  MessageRecord confirmed = Sent(1, 80001, 500);
  confirmed.SENTNOTCONFIRMED = 0;
  MessageRecord read = Received(2, 80002, 100);
  read.RECEIVEDNOTREAD = 0;
  for (const auto& m :
       {confirmed, Sent(3, 80001, 900), read, Received(4, 80000, 200), Received(5, 80002, 50)}) {
    ASSERT_TRUE(messages.Insert(m).ok());
  }
  // Each view but the one of all messages keeps to its flag set.
  struct Case {
    MessagesKey key;
    std::vector<std::string> newest_first;
    // The flag value passed as first defaults to 1, so a case lists only flagged records unless it
    // sets nullopt.
    std::optional<std::int64_t> flag = 1;
  };
  // DateKey goes by date and then time, newest first. Two records at 80002 come first, time 100
  // before 50; then two at 80001, time 900 before 500; then 80000. The flag views drop the
  // confirmed sent message and the read received one.
  const std::vector<Case> cases = {
      {MessagesKey::DateKey,
       {"received 2", "received 5", "sent 3", "sent 1", "received 4"},
       std::nullopt},
      {MessagesKey::SentKey, {"sent 3", "sent 1"}},
      {MessagesKey::ReceivedKey, {"received 2", "received 5", "received 4"}},
      {MessagesKey::DISPLAYSENTNOTCONFIRMED, {"sent 3"}},
      {MessagesKey::DISPLAYRECEIVENOTREAD, {"received 5", "received 4"}},
  };
  for (const auto& c : cases) {
    // Streaming the key's number names the failing case in the report.
    EXPECT_EQ(Read(c.key, true, c.flag), c.newest_first) << static_cast<int>(c.key);
  }
  // Unfiltered, the sent history also lists the received messages (flag 0)
  // after the sent ones, because they have a date.
  EXPECT_EQ(Read(MessagesKey::SentKey, true).size(), 5u);
}

// FROMFIELD holds 80 characters, so the 82-character value is cut to its first 80. The cut counts
// characters, not bytes, so the multibyte character at position 80 stays whole. TOFIELD loses its
// trailing blanks, and a character with no 8-bit form in TONETNAME becomes '?'.
TEST_F(MessagesFileTest, TextsAreKeptAsFixedFieldsAndTheMemoHasItsLimit) {
  MessageRecord m = Received(1, 80000, 1);
  m.FROMFIELD = std::string(79, 'x') + "\xe2\x82\xac" + "yz";  // 82 characters, ends past 80
  m.TOFIELD = "Grace   ";
  m.TONETNAME = "SNOW\xe2\x98\x83MAN";  // a snowman has no 8-bit character
  m.TEXT = "  caf\xc3\xa9 \xe2\x82\xac 10  ";
  ASSERT_TRUE(messages.Insert(m).ok());
  MessageRecord back;
  ASSERT_TRUE(messages.Fetch(MessagesKey::IDKey, m, back).ok());
  EXPECT_EQ(back.FROMFIELD, std::string(79, 'x') + "\xe2\x82\xac");
  EXPECT_EQ(back.TOFIELD, "Grace");
  EXPECT_EQ(back.TONETNAME, "SNOW?MAN");
  // TEXT comes back unchanged, including leading and trailing blanks and non-ASCII characters.
  EXPECT_EQ(back.TEXT, m.TEXT);

  MessageRecord longest = Received(2, 80000, 1);
  // A text of exactly kTextLimit characters is accepted, and one more is BadRecord with an error
  // naming the field. A count of 2 shows the refused insert stored nothing.
  longest.TEXT = std::string(MessagesFormat::kTextLimit, 'a');
  EXPECT_TRUE(messages.Insert(longest).ok());
  MessageRecord too_long = Received(3, 80000, 1);
  too_long.TEXT = std::string(MessagesFormat::kTextLimit + 1, 'a');
  const StoreError e = messages.Insert(too_long);
  EXPECT_EQ(e.code, StoreCode::BadRecord);
  EXPECT_NE(e.text.find("MES:TEXT is longer than 10000 characters"), std::string::npos) << e.text;
  EXPECT_EQ(Count(MessagesKey::DateKey), 2);
}

TEST(AddressFileTest, NameKeysIgnoreCaseAndSkipEmptyNames) {
  testing_support::TempFolder folder;
  AddressFile address;
  ASSERT_TRUE(address.Open(folder.path()).ok());
  const auto contact = [](std::string last, std::string first, std::uint8_t shared) {
    AddressRecord r;
    r.LASTNAME = std::move(last);
    r.FIRSTNAME = std::move(first);
    r.SHARED = shared;
    return r;
  };
  for (const auto& r :
       {contact("lovelace", "Ada", 0), contact("Hopper", "Grace", 1), contact("", "Nobody", 0),
        contact("Babbage", "charles", 1), contact("LOVELACE", "byron", 0)}) {
    ASSERT_TRUE(address.Insert(r).ok());
  }
  const auto read = [&](AddressKey key) {
    std::vector<std::string> firsts;
    AddressRecord r;
    address.SetToStart(key);
    while (address.Next(r).ok()) firsts.push_back(r.FIRSTNAME);
    return firsts;
  };
  // Sorting by last name ignores case, so the lowercase and uppercase spellings of one name sit
  // together at the end. The record with an empty last name is left out, giving four of five.
  EXPECT_EQ(read(AddressKey::LastNameKey),
            (std::vector<std::string>{"charles", "Grace", "Ada", "byron"}));
  // Every first name is filled, so all five appear. The lowercase names sort among the capitalised
  // ones by letter, which plain byte order would not give.
  EXPECT_EQ(read(AddressKey::FirstNameKey),
            (std::vector<std::string>{"Ada", "byron", "charles", "Grace", "Nobody"}));
  // Only the two contacts with SHARED 1 are listed. The one inserted second comes first, although
  // its first and last names both sort later ignoring case.
  EXPECT_EQ(read(AddressKey::SharedKey), (std::vector<std::string>{"Grace", "charles"}));
  // No record has a company, so the company key holds nothing.
  EXPECT_TRUE(read(AddressKey::CompanyKey).empty());

  AddressRecord notes = contact("Turing", "Alan", 0);
  // One character over the notes limit is refused outright, while the over-long EMAIL below is cut
  // without error.
  notes.NOTES = std::string(AddressFormat::kNotesLimit + 1, 'n');
  EXPECT_EQ(address.Insert(notes).code, StoreCode::BadRecord);
  notes.NOTES.pop_back();
  notes.EMAIL = std::string(50, 'e');  // cut to the 40 of its field
  ASSERT_TRUE(address.Insert(notes).ok());
  AddressRecord back;
  ASSERT_TRUE(address.Fetch(AddressKey::LastNameKey, notes, back).ok());
  EXPECT_EQ(back.EMAIL, std::string(40, 'e'));
  EXPECT_EQ(back.NOTES, notes.NOTES);
}

TEST(ToListFileTest, AMissingFileStartsEmptyAndKeepsRecordsWithoutAGuid) {
  testing_support::TempFolder folder;
  ToListFile to_list;
  // The file does not exist before Open, and Open creates it empty.
  ASSERT_FALSE(std::filesystem::exists(ToListFile::PathIn(folder.path())));
  ASSERT_TRUE(to_list.Open(folder.path()).ok());
  EXPECT_TRUE(std::filesystem::exists(ToListFile::PathIn(folder.path())));
  std::int64_t n = -1;
  ASSERT_TRUE(to_list.Count(ToListKey::GuidKey, n).ok());
  EXPECT_EQ(n, 0);

  // Fields are name, net name and the two GUID halves. 4000000000 is above 2147483647, the largest
  // signed 32-bit value.
  ASSERT_TRUE(to_list.Insert({"Grace", "RECEPTION-PC", 4000000000u, 2}).ok());
  ASSERT_TRUE(to_list.Insert({"", "", 0, 0}).ok());
  ASSERT_TRUE(to_list.Insert({"ada", "FRONTDESK-PC", 0, 0}).ok());
  struct Case {
    ToListKey key;
    std::int64_t count;
  };
  // Only the name key leaves the empty record out.
  for (const auto& c :
       {Case{ToListKey::NameKey, 2}, Case{ToListKey::GuidKey, 3}, Case{ToListKey::NetNameKey, 3}}) {
    ASSERT_TRUE(to_list.Count(c.key, n).ok());
    EXPECT_EQ(n, c.count) << static_cast<int>(c.key);
  }
  // GUID halves are unsigned: the large one sorts last.
  ToListRecord r;
  // Walking backward from the end yields the largest GUID first. The record with first half
  // 4000000000 comes out first, so the halves compare as unsigned, not as negative signed values.
  to_list.SetToEnd(ToListKey::GuidKey);
  ASSERT_TRUE(to_list.Previous(r).ok());
  EXPECT_EQ(r, (ToListRecord{"Grace", "RECEPTION-PC", 4000000000u, 2}));
  // The lowercase name comes first even though lowercase letters follow uppercase ones in byte
  // order, and the empty name is skipped.
  to_list.SetToStart(ToListKey::NameKey);
  ASSERT_TRUE(to_list.Next(r).ok());
  EXPECT_EQ(r.NAME, "ada");
}

TEST(DataFilesTest, EachFileIsCreatedWithItsStructureVersion) {
  testing_support::TempFolder folder;
  MessagesFile messages;
  AddressFile address;
  ToListFile to_list;
  ASSERT_TRUE(messages.Open(folder.path()).ok());
  ASSERT_TRUE(address.Open(folder.path()).ok());
  ASSERT_TRUE(to_list.Open(folder.path()).ok());
  struct Case {
    std::filesystem::path file;
    int version;
  };
  for (const auto& c :
       {Case{MessagesFile::PathIn(folder.path()), 11}, Case{AddressFile::PathIn(folder.path()), 4},
        Case{ToListFile::PathIn(folder.path()), 5}}) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(c.file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), c.version) << c.file;
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  // The messages file lives in the folder under the name Messages.db.
  EXPECT_EQ(MessagesFile::PathIn(folder.path()).filename(), "Messages.db");
}

// Update and delete on each of the three files: what a file holds for each,
// and a record changed in every field.
template <class File>
struct Samples;

// Records are the three records SetUp stores, and Changed differs from them in every field.
// kAllKey holds every record, while kFlagKey excludes the second record and includes Changed.
template <>
struct Samples<MessagesFile> {
  static std::vector<MessageRecord> Records() {
    return {Received(1, 80000, 100), Sent(2, 80001, 200), Received(3, 80002, 300)};
  }
  static MessageRecord Changed() {
    return {.GUID1 = 100011,
            .GUID2 = 8,
            .MESSAGEID = 20,
            .SENT = 0,
            .SENTNOTCONFIRMED = 0,
            .RECEIVED = 1,
            .RECEIVEDNOTREAD = 1,
            .TONETNAME = "FRONTDESK-PC",
            .TOFIELD = "Ada",
            .FROMFIELD = "Grace",
            .SENTDATE = 80005,
            .SENTTIME = 500,
            .TEXT = "changed"};
  }
  // DateKey holds every message whatever its flags.
  static constexpr MessagesKey kAllKey = MessagesKey::DateKey;
  // A key the changed record enters and the second record is not in.
  static constexpr MessagesKey kFlagKey = MessagesKey::ReceivedNotReadKey;
};

template <>
struct Samples<AddressFile> {
  static AddressRecord Contact(std::string first, std::string last, std::uint8_t shared) {
    AddressRecord r;
    r.FIRSTNAME = std::move(first);
    r.LASTNAME = std::move(last);
    r.SHARED = shared;
    r.NOTES = "notes on " + r.FIRSTNAME;
    return r;
  }
  static std::vector<AddressRecord> Records() {
    return {Contact("Ada", "Lovelace", 0), Contact("Grace", "Hopper", 0),
            Contact("Charles", "Babbage", 0)};
  }
  static AddressRecord Changed() {
    return {.FIRSTNAME = "Alan",
            .LASTNAME = "Turing",
            .COMPANY = "Bletchley",
            .TELHOME = "01 234",
            .TEL = "02 345",
            .CELL = "03 456",
            .FAX = "04 567",
            .EMAIL = "alan@example.org",
            .WEB = "example.org",
            .OTHER1 = "chess",
            .OTHER2 = "running",
            .SHARED = 1,
            .NOTES = "notes changed"};
  }
  // First names are all filled, so FirstNameKey holds all three. All three are inserted with
  // SHARED 0, so SharedKey holds none of them, and Changed sets SHARED to 1.
  static constexpr AddressKey kAllKey = AddressKey::FirstNameKey;
  static constexpr AddressKey kFlagKey = AddressKey::SharedKey;
};

template <>
struct Samples<ToListFile> {
  static std::vector<ToListRecord> Records() {
    // The second record has an empty name, so it is outside NameKey, while the named Changed
    // record enters it. GuidKey keeps all three.
    return {{"Ada", "FRONTDESK-PC", 1, 2}, {"", "RECEPTION-PC", 3, 4}, {"Alan", "LAB-PC", 5, 6}};
  }
  // Its first GUID half lies above the signed 32-bit range.
  static ToListRecord Changed() { return {"Charles", "OFFICE-PC", 4000000000u, 8}; }
  static constexpr ToListKey kAllKey = ToListKey::GuidKey;
  static constexpr ToListKey kFlagKey = ToListKey::NameKey;
};

template <class File>
class DataFileWriteTest : public ::testing::Test {
 protected:
  using Record = typename File::Record;
  using S = Samples<File>;

  // Each test starts with the three sample records stored, and a failed insert stops the test.
  void SetUp() override {
    ASSERT_TRUE(file.Open(folder.path()).ok());
    for (const Record& r : S::Records()) ASSERT_TRUE(file.Insert(r).ok());
  }
  // Makes the second record current.
  void FetchSecond() {
    Record found;
    // Fetching by the all-records key both finds the second record and makes it current for the
    // update or delete that follows.
    ASSERT_TRUE(file.Fetch(S::kAllKey, S::Records()[1], found).ok());
    ASSERT_EQ(found, S::Records()[1]);
  }
  std::vector<Record> All() {
    std::vector<Record> all;
    Record r;
    file.SetToStart(S::kAllKey);
    while (file.Next(r).ok()) all.push_back(r);
    return all;
  }
  std::int64_t Count(typename File::Key key) {
    std::int64_t n = -1;
    EXPECT_TRUE(file.Count(key, n).ok());
    return n;
  }
  // Same records, in any order.
  static bool Same(std::vector<Record> got, const std::vector<Record>& want) {
    // The size check must come first, because is_permutation given only want's begin reads want
    // just as far as got's length.
    return got.size() == want.size() && std::is_permutation(got.begin(), got.end(), want.begin());
  }

  testing_support::TempFolder folder;
  File file;
};

using AllFiles = ::testing::Types<MessagesFile, AddressFile, ToListFile>;
TYPED_TEST_SUITE(DataFileWriteTest, AllFiles);

TYPED_TEST(DataFileWriteTest, UpdateRewritesEveryFieldOfTheCurrentRecordOnly) {
  using Sample = Samples<TypeParam>;
  const auto records = Sample::Records();
  // The count is taken before the update. The second record is outside the flag key and Changed is
  // inside it, so the count must rise by exactly one.
  const std::int64_t flagged = this->Count(Sample::kFlagKey);
  this->FetchSecond();
  ASSERT_TRUE(this->file.UpdateCurrent(Sample::Changed()).ok());
  // The other two records are untouched, and the old second record is replaced rather than added
  // to.
  EXPECT_TRUE(this->Same(this->All(), {records[0], Sample::Changed(), records[2]}));
  typename TestFixture::Record back;
  ASSERT_TRUE(this->file.Fetch(Sample::kAllKey, Sample::Changed(), back).ok());
  EXPECT_EQ(back, Sample::Changed());
  // The keys follow the new values at once.
  EXPECT_EQ(this->Count(Sample::kFlagKey), flagged + 1);
  // The old key values no longer find anything.
  EXPECT_EQ(this->file.Fetch(Sample::kAllKey, records[1], back).code, StoreCode::NotFound);
}

TYPED_TEST(DataFileWriteTest, DeleteRemovesTheCurrentRecordOnly) {
  using Sample = Samples<TypeParam>;
  const auto records = Sample::Records();
  this->FetchSecond();
  ASSERT_TRUE(this->file.DeleteCurrent().ok());
  // Nothing is current after a delete: neither write touches a record.
  EXPECT_EQ(this->file.DeleteCurrent().code, StoreCode::NoCurrentRecord);
  EXPECT_EQ(this->file.UpdateCurrent(Sample::Changed()).code, StoreCode::NoCurrentRecord);
  EXPECT_TRUE(this->Same(this->All(), {records[0], records[2]}));
  typename TestFixture::Record back;
  EXPECT_EQ(this->file.Fetch(Sample::kAllKey, records[1], back).code, StoreCode::NotFound);

  // Deleting each record as it is read, as emptying a list does, reads on
  // behind the deleted one and leaves every key empty.
  typename TestFixture::Record r;
  // Each Next moves onto a record and DeleteCurrent removes it, yet the following Next still finds
  // the one after. Two records remain, so two deletions happen.
  this->file.SetToStart(Sample::kAllKey);
  std::size_t deleted = 0;
  while (this->file.Next(r).ok()) {
    ASSERT_TRUE(this->file.DeleteCurrent().ok());
    ++deleted;
  }
  EXPECT_EQ(deleted, 2u);
  EXPECT_EQ(this->Count(Sample::kAllKey), 0);
  // Deleting also removes records from the secondary flag key.
  EXPECT_EQ(this->Count(Sample::kFlagKey), 0);
}

// The one unique key: a message cannot be changed into another's identity.
TEST_F(MessagesFileTest, UpdatingIntoAnotherMessagesIdentityIsRefusedAndChangesNothing) {
  ASSERT_TRUE(messages.Insert(Received(1, 80000, 1)).ok());
  ASSERT_TRUE(messages.Insert(Received(2, 80000, 1)).ok());
  MessageRecord m = Received(1, 80000, 1);
  m.TEXT = "changed";
  // The result is DuplicateKey rather than NoCurrentRecord, so the second insert left a current
  // record. Rewriting it with message 1's key clashes, and both texts stay as stored.
  EXPECT_EQ(messages.UpdateCurrent(m).code, StoreCode::DuplicateKey);
  EXPECT_EQ(Read(MessagesKey::DateKey, true),
            (std::vector<std::string>{"received 1", "received 2"}));
}

}  // namespace
}  // namespace messenger
