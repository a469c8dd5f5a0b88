/*
 * Tests AddressBook, which lists an AddressFile's contacts in one chosen order at a time and keeps
 * its rows in step as contacts are added, changed and deleted. The fixture seeds six contacts and
 * picks an order with ChooseView. Rows are then read through size and At, whose entries carry both
 * the record and the store position that Change and Delete take. Some tests open a second
 * AddressFile on the same folder to act as another window. They show that writes follow the stored
 * position rather than the row number, and that a failed write leaves the file as it was.
 */
#include "messenger/address_book.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace messenger {
namespace {

// Sets only the three name fields and the shared flag, stored as 1 or 0; every other field keeps
// the value a default-built AddressRecord has.
AddressRecord Contact(const char* first, const char* last, const char* company,
                      bool shared = false) {
  AddressRecord a;
  a.FIRSTNAME = first;
  a.LASTNAME = last;
  a.COMPANY = company;
  a.SHARED = shared ? 1 : 0;
  return a;
}

// Six contacts in mixed case; one with only a company, one with only a
// last name; two shared.
class AddressBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT in SetUp stops the test before its body if the file cannot be opened or any contact
    // cannot be inserted, so each test body starts from these six contacts.
    ASSERT_TRUE(file.Open(folder.path()).ok());
    for (const AddressRecord& a :
         {Contact("anna", "Zeller", "Acme"), Contact("Bob", "adams", "", true),
          Contact("", "", "Only Co"), Contact("carl", "Smith", "beta", true),
          Contact("Dora", "smallwood", ""), Contact("", "SMYTHE", "")}) {
      ASSERT_TRUE(file.Insert(a).ok());
    }
  }

  // Each row's contact, by the name that tells it apart.
  std::vector<std::string> Shown() {
    std::vector<std::string> names;
    for (std::int64_t row = 0; row < book.size(); ++row) {
      const AddressRecord& a = book.At(row)->record;
      // A row is named by its first name, else its last name, else its company; the contact with
      // only "SMYTHE" shows as SMYTHE and the company-only one as Only Co.
      names.push_back(a.FIRSTNAME.empty() ? a.LASTNAME.empty() ? a.COMPANY : a.LASTNAME
                                          : a.FIRSTNAME);
    }
    return names;
  }

  // Every contact in the file, in each name order, read through another
  // connection as another window would.
  std::vector<AddressRecord> Stored() {
    AddressFile other;
    std::vector<AddressRecord> all;
    // A file that cannot be opened yields an empty list; the test that uses this asserts the list
    // is not empty, so that case fails instead of comparing two empty lists.
    if (!other.Open(folder.path()).ok()) return all;
    // Each key's walk is appended in turn, so a contact appears once for every key walk that
    // yields it and the comparison covers all three orders.
    for (const AddressKey key :
         {AddressKey::FirstNameKey, AddressKey::LastNameKey, AddressKey::CompanyKey}) {
      AddressRecord a;
      other.SetToStart(key);
      while (other.Next(a).ok()) all.push_back(a);
    }
    return all;
  }

  // Members are built in this order and destroyed in reverse: the folder outlives the file opened
  // in it, and the book built over the file is torn down before it.
  testing_support::TempFolder folder;
  AddressFile file;
  AddressBook book{file};
};

TEST_F(AddressBookTest, EachOrderListsOnlyItsContactsIgnoringCase) {
  struct Case {
    AddressView view;
    std::vector<std::string> shown;
  };
  // Rows compare ignoring case, so last-name order adams, smallwood, Smith, SMYTHE, Zeller shows
  // Bob, Dora, carl, SMYTHE, anna. Each name order leaves out contacts whose key field is empty,
  // which is why Only Co and SMYTHE are absent from first-name order.
  const Case cases[] = {
      {AddressView::FirstName, {"anna", "Bob", "carl", "Dora"}},
      {AddressView::LastName, {"Bob", "Dora", "carl", "SMYTHE", "anna"}},
      {AddressView::Company, {"anna", "carl", "Only Co"}},
      {AddressView::Shared, {"Bob", "carl"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(book.ChooseView(c.view).ok());
    EXPECT_EQ(Shown(), c.shown) << static_cast<int>(c.view);
    // Only the Shared view is expected to lack a locator.
    EXPECT_EQ(book.HasLocator(), c.view != AddressView::Shared);
  }
}

TEST_F(AddressBookTest, LocatorFindsTheFirstEqualOrFollowingNameInAnyCase) {
  struct Case {
    AddressView view;
    const char* typed;
    std::int64_t row;
  };
  // Last-name rows are adams 0, smallwood 1, Smith 2, SMYTHE 3, Zeller 4. "sMi" passes smallwood,
  // because "sma" sorts before "smi", and lands on Smith at 2. "smz" lands on Zeller at 4. Text
  // past every name gives the last row rather than none: "zz" gives 4, and "sm" in company order
  // gives Only Co at 2. Empty text gives row 0.
  const Case cases[] = {
      {AddressView::LastName, "sm", 1},  {AddressView::LastName, "SM", 1},
      {AddressView::LastName, "sMi", 2}, {AddressView::LastName, "smz", 4},
      {AddressView::LastName, "", 0},    {AddressView::LastName, "zz", 4},
      {AddressView::FirstName, "b", 1},  {AddressView::FirstName, "bz", 2},
      {AddressView::Company, "sm", 2},   {AddressView::Company, "ACME", 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(book.ChooseView(c.view).ok());
    // Seeded with -2 so the expectation shows Locate actually wrote the row.
    std::int64_t row = -2;
    ASSERT_TRUE(book.Locate(c.typed, row).ok()) << c.typed;
    EXPECT_EQ(row, c.row) << c.typed;
  }
  ASSERT_TRUE(book.ChooseView(AddressView::Shared).ok());
  std::int64_t row = -2;
  // In the Shared view Locate fails yet still sets row to -1.
  EXPECT_FALSE(book.Locate("b", row).ok());
  EXPECT_EQ(row, -1);
}

TEST(AddressBookEmptyTest, LocatorInAnEmptyListFindsNoRow) {
  testing_support::TempFolder folder;
  AddressFile file;
  ASSERT_TRUE(file.Open(folder.path()).ok());
  AddressBook book(file);
  ASSERT_TRUE(book.ChooseView(AddressView::LastName).ok());
  std::int64_t row = -2;
  // With no rows Locate succeeds but reports -1, unlike the Shared view, where it fails.
  ASSERT_TRUE(book.Locate("sm", row).ok());
  EXPECT_EQ(row, -1);
}

TEST_F(AddressBookTest, AddShowsTheNewContactAfterItsEqualsOrNowhereWhenNotListed) {
  ASSERT_TRUE(book.ChooseView(AddressView::FirstName).ok());
  AddressRecord twin = Contact("ANNA", "Twin", "");
  std::optional<std::int64_t> row;
  // ANNA equals anna when case is ignored and is placed after it, at row 1; the list grows to
  // five.
  ASSERT_TRUE(book.Add(twin, row).ok());
  ASSERT_EQ(row, 1);
  EXPECT_EQ(book.At(1)->record, twin);
  EXPECT_EQ(book.size(), 5);

  const AddressRecord company_only = Contact("", "", "Zeta");
  // The company-only contact is stored but not listed in first-name order, so row comes back
  // nullopt and size stays five.
  ASSERT_TRUE(book.Add(company_only, row).ok());
  EXPECT_EQ(row, std::nullopt);
  EXPECT_EQ(book.size(), 5);
  EXPECT_FALSE(Lists(AddressView::FirstName, company_only));
  EXPECT_TRUE(Lists(AddressView::Company, company_only));

  ASSERT_TRUE(book.ChooseView(AddressView::Shared).ok());
  ASSERT_TRUE(book.Add(Contact("aaron", "", "", true), row).ok());
  // In the Shared view the new shared contact is expected after Bob and carl, at row 2.
  EXPECT_EQ(row, 2);
  EXPECT_EQ(book.At(2)->record.FIRSTNAME, "aaron");
}

TEST_F(AddressBookTest, ChangeWritesThatContactAndFollowsItToItsNewRow) {
  ASSERT_TRUE(book.ChooseView(AddressView::FirstName).ok());
  // Two equal first names: the second one is the one changed.
  std::optional<std::int64_t> row;
  ASSERT_TRUE(book.Add(Contact("Anna", "Twin", ""), row).ok());
  AddressRecord changed = book.At(1)->record;
  changed.TEL = "555 0101";
  std::optional<std::int64_t> after;
  // Changing by row 1's position writes the twin, not the anna at row 0 that sorts equal to it;
  // with its name unchanged it stays at row 1.
  ASSERT_TRUE(book.Change(book.At(1)->position, changed, after).ok());
  EXPECT_EQ(after, 1);
  EXPECT_EQ(book.At(1)->record, changed);
  EXPECT_EQ(book.At(0)->record, Contact("anna", "Zeller", "Acme"));

  changed.FIRSTNAME = "Zack";
  ASSERT_TRUE(book.Change(book.At(1)->position, changed, after).ok());
  // Renamed Zack, the contact sorts after Dora and Change reports its new row, 4.
  EXPECT_EQ(after, 4);
  EXPECT_EQ(book.At(4)->record, changed);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"anna", "Bob", "carl", "Dora", "Zack"}));
}

TEST_F(AddressBookTest, TickingAndUntickingSharedMovesAContactInAndOutOfTheSharedOrder) {
  ASSERT_TRUE(book.ChooseView(AddressView::FirstName).ok());
  AddressRecord dora = book.At(3)->record;
  dora.SHARED = 1;
  std::optional<std::int64_t> after;
  // Ticking shared through the first-name view is enough to add Dora to the Shared order.
  ASSERT_TRUE(book.Change(book.At(3)->position, dora, after).ok());
  ASSERT_TRUE(book.ChooseView(AddressView::Shared).ok());
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Bob", "carl", "Dora"}));

  AddressRecord bob = book.At(0)->record;
  bob.SHARED = 0;
  ASSERT_TRUE(book.Change(book.At(0)->position, bob, after).ok());
  // Bob is no longer in the Shared view, so no row is reported and he drops out of the list.
  EXPECT_EQ(after, std::nullopt);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"carl", "Dora"}));
}

TEST_F(AddressBookTest, DeleteRemovesThatRowsContactOnly) {
  ASSERT_TRUE(book.ChooseView(AddressView::LastName).ok());
  // Row 2 in last-name order is carl Smith; deleting him also removes him from the Shared view,
  // leaving only Bob.
  ASSERT_TRUE(book.Delete(book.At(2)->position).ok());
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Bob", "Dora", "SMYTHE", "anna"}));
  ASSERT_TRUE(book.ChooseView(AddressView::Shared).ok());
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Bob"}));
}

// Another window added a contact ahead of the chosen one: the change still
// reaches the contact chosen, not the one now in its row.
TEST_F(AddressBookTest, ChangeReachesTheChosenContactAfterAnotherWindowMovedIt) {
  ASSERT_TRUE(book.ChooseView(AddressView::FirstName).ok());
  // The position is taken while carl is at row 2, before the other connection inserts.
  const platform::StorePosition carl = book.At(2)->position;
  AddressRecord changed = book.At(2)->record;
  {
    AddressFile other;
    ASSERT_TRUE(other.Open(folder.path()).ok());
    ASSERT_TRUE(other.Insert(Contact("Aaron", "", "")).ok());
  }
  changed.TEL = "555 0199";
  std::optional<std::int64_t> after;
  ASSERT_TRUE(book.Change(carl, changed, after).ok());
  // Aaron sorts first, so carl moves to row 3 and the change still reaches him; Bob, now in row 2,
  // keeps an empty phone number.
  EXPECT_EQ(after, 3);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Aaron", "anna", "Bob", "carl", "Dora"}));
  EXPECT_EQ(book.At(3)->record, changed);
  EXPECT_TRUE(book.At(2)->record.TEL.empty());
}

// Another window deleted the contact meanwhile: the change neither writes
// nor brings it back, and says why.
TEST_F(AddressBookTest, FailedWritesReportTheStoreTextAndLeaveTheFileAlone) {
  ASSERT_TRUE(book.ChooseView(AddressView::FirstName).ok());
  const AddressRecord bob = book.At(1)->record;
  {
    AddressFile other;
    ASSERT_TRUE(other.Open(folder.path()).ok());
    AddressBook elsewhere(other);
    ASSERT_TRUE(elsewhere.ChooseView(AddressView::FirstName).ok());
    // The second book's row 1 is also Bob, so this removes the contact whose position the first
    // book still holds at its row 1.
    ASSERT_TRUE(elsewhere.Delete(elsewhere.At(1)->position).ok());
  }
  const std::vector<AddressRecord> before = Stored();
  ASSERT_FALSE(before.empty());
  AddressRecord changed = bob;
  changed.TEL = "555";
  std::optional<std::int64_t> after;
  const StoreError change = book.Change(book.At(1)->position, changed, after);
  // The stale position gives NoCurrentRecord, and Delete with it fails too; neither call alters
  // what another connection reads.
  EXPECT_EQ(change.code, StoreCode::NoCurrentRecord);
  EXPECT_FALSE(book.Delete(book.At(1)->position).ok());
  EXPECT_EQ(Stored(), before);

  // With the file closed, Add fails with NotOpen and the store's text, and nothing is written.
  file.Close();
  std::optional<std::int64_t> row;
  const StoreError add = book.Add(Contact("Eve", "", ""), row);
  EXPECT_EQ(add.code, StoreCode::NotOpen);
  EXPECT_EQ(add.text, "File not open: Address");
  EXPECT_EQ(Stored(), before);
}

}  // namespace
}  // namespace messenger
