// The people behind the To list: one entry per node GUID, kept in name order,
// merged from the server list and kept in the ToList file.
#include "messenger/people_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/messenger_server.h"
#include "support/temp_folder.h"

namespace {

using testing_support::MessengerServer;

using messenger::PeopleList;
using messenger::ToListRecord;

class People : public ::testing::Test {
 protected:
  // Every test gets a fresh ToList file in its own temporary folder. A failed open ends the test
  // before its body.
  void SetUp() override { ASSERT_TRUE(file.Open(folder.path()).ok()); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // "+" marks online and "-" offline, so one string checks both the order and the status.
    for (const auto& p : list.entries()) names.push_back(p.NAME + (p.ONLINE ? "+" : "-"));
    return names;
  }
  // The first callback collects message-box texts. The second logs text with its source first,
  // giving lines such as "Messenger: Warning...".
  void Save() {
    list.Save(
        file, [this](std::string_view t) { boxes.emplace_back(t); },
        [this](std::string_view t, std::string_view r) {
          logged.push_back(std::string(r) + ": " + std::string(t));
        });
  }

  testing_support::TempFolder folder;
  messenger::ToListFile file;
  PeopleList list;
  std::vector<std::string> boxes;
  std::vector<std::string> logged;
};

TEST_F(People, AKnownGuidKeepsItsEntryUnderANewNameOrNetworkName) {
  // Merge returns true only when the list changed.
  EXPECT_TRUE(list.Merge({MessengerServer("Zoe", "pc1", 1), MessengerServer("adam", "pc2", 2)}));
  // "adam" sorts before "Zoe", so the order ignores case.
  EXPECT_EQ(Names(), (std::vector<std::string>{"adam+", "Zoe+"})) << "name order, any case";
  EXPECT_FALSE(list.Merge({MessengerServer("Zoe", "pc1", 1), MessengerServer("adam", "pc2", 2)}))
      << "no change";

  // GUID 1 comes back as "Bea" and keeps its entry. GUID 2 is missing from this server list, so it
  // is marked offline but not dropped.
  EXPECT_TRUE(list.Merge({MessengerServer("Bea", "pc1", 1)}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"adam-", "Bea+"}))
      << "renamed under its GUID, the other offline and kept";
  // A new net name under the same GUID updates the entry in place. There are still two entries.
  EXPECT_TRUE(list.Merge({MessengerServer("Bea", "pc7", 1)}));
  EXPECT_EQ(list.at(1).NETNAME, "pc7");
  EXPECT_EQ(list.size(), 2u);
}

TEST_F(People, TwoGuidsOfOneNameAreTwoPeople) {
  list.Merge({MessengerServer("Sam", "pc1", 1), MessengerServer("Sam", "pc2", 2)});
  EXPECT_EQ(list.size(), 2u);
  // The trailing blanks in "Sam  " are ignored, and the first of the two Sams, row 0, is found.
  EXPECT_EQ(list.FindByName("Sam  "), 0u);
  EXPECT_EQ(list.FindByNetName("pc2"), 1u);
}

TEST_F(People, AMessageFindsItsRecipientByNameThenNetName) {
  list.Merge({MessengerServer("Sam", "pc1", 1), MessengerServer("Sam", "pc2", 2),
              MessengerServer("Ann", "pc3", 3)});
  struct Case {
    std::string name, net_name;
    std::optional<std::size_t> row;
  } cases[] = {
      {"Sam", "pc2", 2u},    // the net name tells the two Sams apart
      {"Sam", "pc9", 1u},    // neither has it now: the first Sam
      {"Ann", "pc1", 0u},    // the name wins over a net name now someone else's
      {"Annie", "pc3", 0u},  // renamed since: the net name
      {"Bert", "pc9", std::nullopt},
  };
  for (const Case& c : cases) {
    // Rows follow name order: Ann 0, Sam at pc1 1, Sam at pc2 2. So "Sam" at an unknown "pc9"
    // falls back to row 1.
    const auto row = list.FindRecipient(c.name, c.net_name);
    EXPECT_EQ(row, c.row) << c.name << " at " << c.net_name;
  }
}

TEST_F(People, SavedAndLoadedAgainOfflineWithoutTheNullGuid) {
  list.Merge({MessengerServer("Zoe", "pc1", 1), MessengerServer("Max", "", 2)});
  // Max has an empty net name. Saving only logs a warning, shows no box and still stores Max, as
  // the load below shows.
  Save();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(logged,
            std::vector<std::string>{
                "Messenger: Warning. Got a NetName shorter than 1 char. NetName =  Name = Max"});
  // A record with GUID 0:0 is written straight to the file. Loading skips it.
  ASSERT_TRUE(file.Insert({"Nobody", "pc0", 0, 0}).ok());

  PeopleList loaded;
  loaded.Load(file, [this](std::string_view t) { boxes.emplace_back(t); });
  ASSERT_EQ(loaded.size(), 2u);
  // Loaded entries all start offline.
  EXPECT_EQ(loaded.at(0), (messenger::Person{"Max", "", 2, 1, false}));
  EXPECT_EQ(loaded.at(1), (messenger::Person{"Zoe", "pc1", 1, 1, false}));

  loaded.Save(
      file, [](std::string_view) {}, [](std::string_view, std::string_view) {});
  std::int64_t count = 0;
  ASSERT_TRUE(file.Count(messenger::ToListKey::NameKey, count).ok());
  // The save after the load rewrites the file from the list, so only its two entries remain.
  EXPECT_EQ(count, 2) << "the record of GUID 0:0 is gone after the next save";
}

TEST_F(People, RemovingARowLeavesTheRestInOrder) {
  list.Merge({MessengerServer("A", "pc1", 1), MessengerServer("B", "pc2", 2),
              MessengerServer("C", "pc3", 3)});
  // After the first removal only rows 0 and 1 exist, so removing row 2 fails and changes nothing.
  EXPECT_TRUE(list.Remove(1));
  EXPECT_FALSE(list.Remove(2));
  EXPECT_EQ(Names(), (std::vector<std::string>{"A+", "C+"}));
}

}  // namespace
