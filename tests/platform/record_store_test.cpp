/*
 * Tests a record store kept in an SQLite file and described by a FileLayout. The layout gives
 * typed fields with length limits, a length-limited memo, and keys of ascending or descending
 * components that may be unique and may leave out records whose key fields are all empty.
 * SetToStart or SetToEnd picks a key, optionally narrowed to one value of its first component, and
 * Next and Previous step through it; the record last read is current for UpdateCurrent and
 * DeleteCurrent. Positions can be saved and restored, pages read from either end, and writes
 * grouped into batches. Open checks the file's version and kind before changing anything.
 */
#include "platform/record_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace platform {
namespace {

// A small file: a name, a group and a flag, a short memo, and a key of each
// kind the data files use.
enum Field : std::size_t { kName, kGroup, kFlag };
// Key numbers are the keys' positions in the layout's key list, just as Field numbers are the
// fields' positions.
enum Key : std::size_t { kNameKey, kGroupDown, kUnique, kFlagAll };

// Each key lists its (field, descending) components, then whether it is unique and whether it
// leaves out records whose key fields are all empty. P:NAME holds 10 characters and the memo
// P:NOTE holds 5. The version is stored in the file, and the open tests vary it.
FileLayout People(int version = 3) {
  return {"People",
          version,
          {{"P:NAME", FieldType::Text, 10},
           {"P:GROUP", FieldType::Integer, 0},
           {"P:FLAG", FieldType::Integer, 0}},
          "P:NOTE",
          5,
          {{"P:NameKey", {{kName, false}}, false, true},
           {"P:GroupDown", {{kGroup, true}, {kFlag, true}}, false, true},
           {"P:UniqueKey", {{kGroup, false}, {kName, false}}, true, true},
           {"P:FlagAll", {{kFlag, false}}, false, false}}};
}

// Field values follow the layout's field order; the note goes into the memo, which the tests use
// as each record's label.
Row Person(const std::string& name, std::int64_t group, std::int64_t flag, std::string note = "") {
  return {{name, group, flag}, std::move(note)};
}

std::string NoteOf(const Row& row) { return row.memo; }

// Reads every record of one key, or only those whose first component equals first, and returns
// their notes in reading order; stepping stops at the first result that is not ok.
std::vector<std::string> ReadAll(RecordStore& store, std::size_t key, bool forward,
                                 std::optional<FieldValue> first = std::nullopt) {
  std::vector<std::string> notes;
  Row row;
  if (forward) {
    store.SetToStart(key, first);
    while (store.Next(row).ok()) notes.push_back(NoteOf(row));
  } else {
    store.SetToEnd(key, first);
    while (store.Previous(row).ok()) notes.push_back(NoteOf(row));
  }
  return notes;
}

class RecordStoreTest : public ::testing::Test {
 protected:
  // Each test starts with a fresh People.db in its own temporary folder.
  void SetUp() override { ASSERT_TRUE(store.Open(file()).ok()); }
  [[nodiscard]] std::filesystem::path file() const { return folder.path() / "People.db"; }

  testing_support::TempFolder folder;
  RecordStore store{People()};
};

// Every key read both ways: equal key values stay in insertion order, and
// keys that exclude empty entries leave them out.
TEST_F(RecordStoreTest, EveryKeyReadsInItsOrderBothWays) {
  const std::vector<Row> rows = {Person("bravo", 2, 1, "a"),   Person("Alpha", 1, 0, "b"),
                                 Person("", 0, 0, "c"),        Person("alpha", 2, 1, "d"),
                                 Person("Charlie", 1, 1, "e"), Person("BRAVO", 3, 0, "f"),
                                 Person("", 2, 0, "g"),        Person("alpha", 0, 1, "h")};
  for (const auto& r : rows) ASSERT_TRUE(store.Insert(r).ok()) << NoteOf(r);

  struct Case {
    std::size_t key;
    std::vector<std::string> forward;
  };
  // kUnique sorts by group, then by name: h (0, alpha); b and e in group 1; g, d and a in group 2,
  // where g's empty name sorts first but stays in because its group is not 0; then f. Only c,
  // empty in both components, is left out.
  const std::vector<Case> cases = {
      // Names ignore case; the empty name is left out.
      {kNameKey, {"b", "d", "h", "a", "f", "e"}},
      // Group then flag, both descending; ties in insertion order; 0/0 left out.
      {kGroupDown, {"f", "a", "d", "g", "e", "b", "h"}},
      {kUnique, {"h", "b", "e", "g", "d", "a", "f"}},
      // Not excluding empties: every record is in it.
      {kFlagAll, {"b", "c", "f", "g", "a", "d", "e", "h"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAll(store, c.key, true), c.forward) << "key " << c.key;
    // Reading from the end must give exactly the forward list reversed.
    std::vector<std::string> backward(c.forward.rbegin(), c.forward.rend());
    EXPECT_EQ(ReadAll(store, c.key, false), backward) << "key " << c.key;
    // Starting at -1 shows that Count really stored a result.
    std::int64_t count = -1;
    ASSERT_TRUE(store.Count(c.key, count).ok());
    EXPECT_EQ(count, static_cast<std::int64_t>(c.forward.size())) << "key " << c.key;
  }
}

TEST_F(RecordStoreTest, ReadingWithinOneValueOfTheFirstComponent) {
  for (const auto& r : {Person("a", 1, 0, "1"), Person("b", 2, 0, "2"), Person("c", 1, 1, "3"),
                        Person("d", 2, 1, "4"), Person("e", 3, 1, "5")}) {
    ASSERT_TRUE(store.Insert(r).ok());
  }
  // Within group 2, d (flag 1, note 4) comes before b (flag 0, note 2) because flag also descends;
  // group 1 read from the end gives a, then c. Value 9 matches no record.
  EXPECT_EQ(ReadAll(store, kGroupDown, true, FieldValue{std::int64_t{2}}),
            (std::vector<std::string>{"4", "2"}));
  EXPECT_EQ(ReadAll(store, kGroupDown, false, FieldValue{std::int64_t{1}}),
            (std::vector<std::string>{"1", "3"}));
  EXPECT_TRUE(ReadAll(store, kGroupDown, true, FieldValue{std::int64_t{9}}).empty());
}

TEST_F(RecordStoreTest, ARestoredPositionReadsOnFromThere) {
  for (const auto& r : {Person("a", 1, 0, "1"), Person("a", 2, 1, "2"), Person("b", 1, 0, "3")}) {
    ASSERT_TRUE(store.Insert(r).ok());
  }
  Row row;
  store.SetToStart(kNameKey);
  ASSERT_TRUE(store.Next(row).ok());
  // The saved position is on record 1; the two reads after it pass records 2 and 3, and a fourth
  // read finds nothing.
  const StorePosition saved = store.SavePosition();
  ASSERT_TRUE(store.Next(row).ok());
  ASSERT_TRUE(store.Next(row).ok());
  EXPECT_EQ(store.Next(row).code, StoreCode::NotFound);

  store.RestorePosition(saved);
  // Reading on from a restored position returns the record after the saved one.
  ASSERT_TRUE(store.Next(row).ok());
  EXPECT_EQ(row.memo, "2");
  store.RestorePosition(saved);
  // The restored record is current again.
  ASSERT_TRUE(store.UpdateCurrent(Person("a", 1, 0, "1x")).ok());
  // Fetch matches the name regardless of case and finds 1x, the first of the two a records, so the
  // update reached the restored record.
  ASSERT_TRUE(store.Fetch(kNameKey, Person("A", 0, 0), row).ok());
  EXPECT_EQ(row.memo, "1x");
}

std::vector<std::string> NotesOf(const std::vector<RecordStore::PageEntry>& page) {
  std::vector<std::string> notes;
  for (const auto& e : page) notes.push_back(NoteOf(e.row));
  return notes;
}

// Pages counted from either end come back in key order, within the first
// component's value when one is given, and short at the ends.
TEST_F(RecordStoreTest, PagesAreReadFromEitherEndInKeyOrder) {
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(store.Insert(Person("n" + std::to_string(i), i % 2, i % 2, std::to_string(i))).ok());
  }
  struct Case {
    std::optional<FieldValue> first;
    std::int64_t skip;
    std::size_t count;
    bool from_end;
    std::vector<std::string> notes;
  };
  const FieldValue odd{std::int64_t{1}};
  // In key order (flag, then insertion) the notes run 0 2 4 6 8 1 3 5 7 9. Skipping 8 from the
  // start leaves 7 and 9, a short page. Counting from the end, skipping 8 leaves 0 and 2, still
  // returned in key order.
  const std::vector<Case> cases = {
      // In key order: the even records (flag 0), then the odd ones.
      {std::nullopt, 0, 3, false, {"0", "2", "4"}},
      {std::nullopt, 8, 5, false, {"7", "9"}},
      {std::nullopt, 0, 3, true, {"5", "7", "9"}},
      {std::nullopt, 8, 5, true, {"0", "2"}},
      {std::nullopt, 10, 5, false, {}},
      {odd, 1, 2, false, {"3", "5"}},
      {odd, 0, 2, true, {"7", "9"}},
      {FieldValue{std::int64_t{4}}, 0, 5, false, {}},
  };
  std::vector<RecordStore::PageEntry> page;
  for (const auto& c : cases) {
    ASSERT_TRUE(store.ReadPage(kFlagAll, c.first, c.skip, c.count, c.from_end, page).ok());
    EXPECT_EQ(NotesOf(page), c.notes) << c.skip << " " << c.count << " " << c.from_end;
  }
  std::int64_t count = 0;
  ASSERT_TRUE(store.Count(kFlagAll, count, odd).ok());
  EXPECT_EQ(count, 5);
}

// A page entry's place makes its record current again and reads on from it.
TEST_F(RecordStoreTest, APageEntryPlaceActsOnItsOwnRecord) {
  for (const auto& r : {Person("a", 1, 0, "1"), Person("a", 2, 0, "2"), Person("b", 3, 0, "3")}) {
    ASSERT_TRUE(store.Insert(r).ok());
  }
  std::vector<RecordStore::PageEntry> page;
  // Skipping one entry in name order lands on note 2, the second a.
  ASSERT_TRUE(store.ReadPage(kNameKey, std::nullopt, 1, 1, false, page).ok());
  ASSERT_EQ(NotesOf(page), std::vector<std::string>{"2"});
  store.RestorePosition(page[0].position);
  ASSERT_TRUE(store.DeleteCurrent().ok());
  // Restoring the entry's position made record 2 current, so the delete removed only that record.
  EXPECT_EQ(ReadAll(store, kNameKey, true), (std::vector<std::string>{"1", "3"}));

  ASSERT_TRUE(store.ReadPage(kNameKey, std::nullopt, 0, 1, false, page).ok());
  store.RestorePosition(page[0].position);
  Row row;
  // The page entry is record 1, so reading on returns record 3, the next record still present.
  ASSERT_TRUE(store.Next(row).ok());
  EXPECT_EQ(row.memo, "3");
}

// The locator's question: how many records come before a text, ignoring case.
TEST_F(RecordStoreTest, CountBeforeFindsTheFirstEqualOrFollowingRecord) {
  std::int64_t group = 0;
  for (const auto& n : {"Smith", "adams", "SMALL", "Brown", "zed", ""}) {
    // Every record has group 1 and a distinct flag from 1 to 6; only the blank name is left out of
    // kNameKey.
    ASSERT_TRUE(store.Insert(Person(n, 1, ++group)).ok());
  }
  struct Case {
    std::string text;
    std::int64_t before;
  };
  // In key order: adams, Brown, SMALL, Smith, zed (the blank name is not in the key).
  for (const auto& c : std::vector<Case>{{"a", 0},
                                         {"sm", 2},
                                         {"SMI", 3},
                                         {"smith", 3},
                                         {"sn", 4},
                                         {"zz", 5}}) {
    std::int64_t before = -1;
    // SMI counts adams, Brown and SMALL because sma sorts before smi; smith counts the same three,
    // since an equal record is not before it.
    ASSERT_TRUE(store.CountBefore(kNameKey, std::nullopt, {FieldValue{c.text}}, before).ok());
    EXPECT_EQ(before, c.before) << c.text;
  }
  // Descending keys count the records that sort above.
  std::int64_t before = -1;
  ASSERT_TRUE(store.Insert(Person("x", 5, 0)).ok());
  // Only x, with group 5, sorts above group 1 in descending order, so exactly one record comes
  // before.
  ASSERT_TRUE(
      store.CountBefore(kGroupDown, std::nullopt, {FieldValue{std::int64_t{1}}}, before).ok());
  EXPECT_EQ(before, 1);
  // An empty list of component values is refused as BadRecord.
  EXPECT_EQ(store.CountBefore(kNameKey, std::nullopt, {}, before).code, StoreCode::BadRecord);
}

// A failed fetch leaves no record current, so a delete that follows it
// cannot reach the record read before.
TEST_F(RecordStoreTest, AFailedFetchLeavesNoCurrentRecord) {
  ASSERT_TRUE(store.Insert(Person("a", 1, 0, "1")).ok());
  Row row;
  // This fetch makes record 1 current; the failing fetch below must clear that.
  ASSERT_TRUE(store.Fetch(kNameKey, Person("a", 0, 0), row).ok());
  EXPECT_EQ(store.Fetch(kNameKey, Person("q", 0, 0), row).code, StoreCode::NotFound);
  EXPECT_EQ(store.DeleteCurrent().code, StoreCode::NoCurrentRecord);
  EXPECT_EQ(ReadAll(store, kNameKey, true), std::vector<std::string>{"1"});
}

TEST_F(RecordStoreTest, UpdateAndDeleteActOnTheCurrentRecordOnly) {
  Row row;
  // Nothing has been read yet, so no record is current.
  EXPECT_EQ(store.UpdateCurrent(Person("x", 1, 1)).code, StoreCode::NoCurrentRecord);
  EXPECT_EQ(store.DeleteCurrent().code, StoreCode::NoCurrentRecord);
  ASSERT_TRUE(store.Insert(Person("a", 1, 0, "1")).ok());
  ASSERT_TRUE(store.Insert(Person("b", 1, 0, "2")).ok());
  ASSERT_TRUE(store.Fetch(kNameKey, Person("A", 0, 0), row).ok());
  ASSERT_TRUE(store.DeleteCurrent().ok());
  // A delete clears the current record, so a second delete has nothing to act on.
  EXPECT_EQ(store.DeleteCurrent().code, StoreCode::NoCurrentRecord);
  // Reading on after a delete continues behind the deleted record.
  ASSERT_TRUE(store.Next(row).ok());
  EXPECT_EQ(row.memo, "2");
  EXPECT_EQ(ReadAll(store, kFlagAll, true), std::vector<std::string>{"2"});
}

TEST_F(RecordStoreTest, AUniqueClashIsTheDuplicateKeyErrorAndChangesNothing) {
  ASSERT_TRUE(store.Insert(Person("Ann", 1, 0, "1")).ok());
  ASSERT_TRUE(store.Insert(Person("Bob", 1, 0, "2")).ok());
  // Equal regardless of case and of trailing blanks already clipped.
  const StoreError clash = store.Insert(Person("ANN", 1, 1, "3"));
  EXPECT_EQ(clash.code, StoreCode::DuplicateKey);
  EXPECT_NE(clash.text.find("Creating duplicate key"), std::string::npos) << clash.text;
  // Updating into another record's key values is refused the same way.
  EXPECT_EQ(store.UpdateCurrent(Person("ann", 1, 0, "2")).code, StoreCode::DuplicateKey);
  // The refused insert and update leave exactly the two original records.
  EXPECT_EQ(ReadAll(store, kFlagAll, true), (std::vector<std::string>{"1", "2"}));
  // Records left out of the unique key never clash.
  ASSERT_TRUE(store.Insert(Person("", 0, 0, "4")).ok());
  ASSERT_TRUE(store.Insert(Person("", 0, 0, "5")).ok());
}

TEST_F(RecordStoreTest, RecordsThatDoNotFitAreRefusedWithTheirReason) {
  struct Case {
    Row row;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {Person("Elevenchars", 1, 0), "P:NAME is longer than 10 characters"},
      {Person("a", 1, 0, "sixsix"), "P:NOTE is longer than 5 characters"},
      {{{std::int64_t{1}, std::int64_t{1}, std::int64_t{1}}, ""}, "P:NAME has the wrong type"},
      {{{std::string("a")}, ""}, "wrong number of fields"},
  };
  for (const auto& c : cases) {
    const StoreError e = store.Insert(c.row);
    // Each refusal has the BadRecord code, and its text names the field and limit, a type mismatch
    // such as integers where P:NAME needs text, or a short field list.
    EXPECT_EQ(e.code, StoreCode::BadRecord);
    EXPECT_NE(e.text.find(c.reason), std::string::npos) << e.text;
  }
  // Ten characters of two bytes each still fit ten.
  std::string accents;
  for (int i = 0; i < 10; ++i) accents += "\xc3\xa9";
  EXPECT_TRUE(store.Insert(Person(accents, 1, 0)).ok());
  // Only the accented record was stored; none of the refused ones left a trace.
  EXPECT_EQ(ReadAll(store, kFlagAll, true).size(), 1u);
}

TEST_F(RecordStoreTest, ABatchIsKeptWholeOrNotAtAll) {
  {
    // Inserts made through store while the batch is alive belong to it.
    RecordStore::WriteBatch batch(store);
    ASSERT_TRUE(batch.Started().ok());
    ASSERT_TRUE(store.Insert(Person("a", 1, 0, "1")).ok());
  }  // dropped: rolled back
  EXPECT_TRUE(ReadAll(store, kFlagAll, true).empty());
  {
    RecordStore::WriteBatch batch(store);
    ASSERT_TRUE(store.Insert(Person("a", 1, 0, "1")).ok());
    ASSERT_TRUE(store.Insert(Person("b", 1, 0, "2")).ok());
    ASSERT_TRUE(batch.Commit().ok());
  }
  // A separate connection that reads both records shows the commit reached the file.
  RecordStore other(People());
  ASSERT_TRUE(other.Open(file()).ok());
  EXPECT_EQ(ReadAll(other, kFlagAll, true), (std::vector<std::string>{"1", "2"}));
}

TEST_F(RecordStoreTest, TwoConnectionsSeeEachOthersWrites) {
  RecordStore other(People());
  ASSERT_TRUE(other.Open(file()).ok());
  ASSERT_TRUE(store.Insert(Person("a", 1, 0, "1")).ok());
  std::int64_t count = 0;
  // The second connection sees the insert without reopening, and store's count then shows the
  // delete made through it.
  ASSERT_TRUE(other.Count(kFlagAll, count).ok());
  EXPECT_EQ(count, 1);
  Row row;
  ASSERT_TRUE(other.Fetch(kNameKey, Person("a", 0, 0), row).ok());
  ASSERT_TRUE(other.DeleteCurrent().ok());
  ASSERT_TRUE(store.Count(kFlagAll, count).ok());
  EXPECT_EQ(count, 0);
}

// Several windows write the same file at once: each waits for the other's
// write to finish instead of failing.
TEST_F(RecordStoreTest, WritersOnTwoThreadsAllGetTheirRecordsIn) {
  constexpr int kEach = 300;
  // Each writer opens its own connection and inserts 300 records under its own group, stopping at
  // the first failure and reporting it through failure.
  const auto writer = [this](std::int64_t group, StoreError& failure) {
    RecordStore own(People());
    failure = own.Open(file());
    for (int i = 0; failure.ok() && i < kEach; ++i) {
      failure = own.Insert(Person("w" + std::to_string(i), group, 1));
    }
  };
  StoreError first;
  StoreError second;
  std::thread a(writer, 1, std::ref(first));
  std::thread b(writer, 2, std::ref(second));
  a.join();
  b.join();
  EXPECT_TRUE(first.ok()) << first.text;
  EXPECT_TRUE(second.ok()) << second.text;
  std::int64_t count = 0;
  // The names w0 to w299 repeat across both writers, but kUnique pairs them with group 1 or 2, so
  // all 600 keys are distinct and none is left out.
  ASSERT_TRUE(store.Count(kUnique, count).ok());
  EXPECT_EQ(count, 2 * kEach);
}

// Reads a file's whole contents as bytes, so a refused open can be shown to have changed nothing.
std::string Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RecordStoreOpenTest : public ::testing::Test {
 protected:
  testing_support::TempFolder folder;
};

TEST_F(RecordStoreOpenTest, AMissingFileIsCreatedEmptyWithItsVersion) {
  const auto file = folder.path() / "People.db";
  {
    RecordStore store(People());
    ASSERT_TRUE(store.Open(file).ok());
    std::int64_t count = -1;
    ASSERT_TRUE(store.Count(kFlagAll, count).ok());
    EXPECT_EQ(count, 0);
    ASSERT_TRUE(store.Insert(Person("a", 1, 0)).ok());
  }
  sqlite3* db = nullptr;
  // The layout version is kept in SQLite's user_version, read here directly.
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 3);
  sqlite3_finalize(st);
  sqlite3_close(db);
  // Opened again: the record is there and nothing is created twice.
  RecordStore again(People());
  ASSERT_TRUE(again.Open(file).ok());
  EXPECT_EQ(ReadAll(again, kFlagAll, true).size(), 1u);
}

TEST_F(RecordStoreOpenTest, FilesOfAnotherVersionOrKindAreRefusedUntouched) {
  const auto file = folder.path() / "People.db";
  {
    RecordStore newer(People(4));
    ASSERT_TRUE(newer.Open(file).ok());
    ASSERT_TRUE(newer.Insert(Person("a", 1, 0)).ok());
  }
  const auto text_file = folder.path() / "Notes.db";
  std::ofstream(text_file) << "not a database at all, just some text that is long enough";

  struct Case {
    std::filesystem::path file;
    int version;
    StoreCode code;
    std::string text;
  };
  // A file of version 4 is NewerVersion for a program reading version 3 and OlderVersion for one
  // reading version 5; plain text is NotOurFile.
  const std::vector<Case> cases = {
      {file, 3, StoreCode::NewerVersion, "People has version 4, this program reads version 3"},
      {file, 5, StoreCode::OlderVersion, "People has version 4, this program reads version 5"},
      {text_file, 3, StoreCode::NotOurFile, "File is not a data file of this program"},
  };
  for (const auto& c : cases) {
    const std::string before = Bytes(c.file);
    RecordStore store(People(c.version));
    const StoreError e = store.Open(c.file);
    EXPECT_EQ(e.code, c.code) << e.text;
    EXPECT_NE(e.text.find(c.text), std::string::npos) << e.text;
    // A refused open leaves the store closed, so a later insert fails with NotOpen.
    EXPECT_FALSE(store.IsOpen());
    EXPECT_EQ(Bytes(c.file), before);
    EXPECT_EQ(store.Insert(Person("b", 1, 0)).code, StoreCode::NotOpen);
  }
}

TEST_F(RecordStoreOpenTest, ADatabaseOfOtherTablesIsNotTakenOver) {
  const auto file = folder.path() / "People.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // An SQLite file whose tables do not match the layout is refused instead of being taken over.
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE other(x)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  RecordStore store(People());
  EXPECT_EQ(store.Open(file).code, StoreCode::NotOurFile);
}

}  // namespace
}  // namespace platform
