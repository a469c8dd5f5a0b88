// Commands of the main window that open other windows, without a screen:
// Edit To List (deleting people, and what follows its closing) and the
// address book.
#include <gtest/gtest.h>

#include "messenger_fixture.h"
#include "support/messenger_server.h"

namespace {

using testing_support::MessengerServer;

using testing_support::MessengerCopy;
using testing_support::MessengerTest;

class Commands : public MessengerTest {
 protected:
  void SetUp() override {
    copy = &AddCopy("pc1 desk");
    copy->Start();
  }
  // Brings people online, as a refresh of the server list would.
  void Online(const std::vector<std::string>& names) {
    auto& servers = *copy->logic->messenger().SERVERS;
    for (const std::string& name : names) {
      servers.push_back(
          MessengerServer(name, "pc-" + name, static_cast<std::int32_t>(100 + servers.size())));
    }
    copy->logic->messenger().ServersChanged();
  }
  std::vector<std::string> People() const {
    std::vector<std::string> names;
    for (const auto& person : copy->logic->people().entries()) names.push_back(person.NAME);
    return names;
  }
  std::vector<std::string> SavedPeople() {
    std::vector<std::string> names;
    copy->to_list.SetToStart(messenger::ToListKey::NameKey);
    messenger::ToListRecord record;
    while (copy->to_list.Next(record).ok()) names.push_back(record.NAME);
    return names;
  }
  [[nodiscard]] bool Announced() const {
    const auto& sent = copy->node.announcements;
    return std::find(sent.begin(), sent.end(), std::pair{1, 2}) != sent.end();
  }

  MessengerCopy* copy = nullptr;
};

TEST_F(Commands, DeleteRemovesTheChosenRowAndChoosesTheOneThatMovedUp) {
  struct Case {
    const char* what;
    std::vector<std::string> people;
    std::optional<std::size_t> chosen;
    std::vector<std::string> left;
    std::optional<std::size_t> chosen_after;
  };
  const Case cases[] = {
      {"a middle row", {"Ann", "Bob", "Cy"}, 1, {"Ann", "Cy"}, 1},
      {"the first row", {"Ann", "Bob", "Cy"}, 0, {"Bob", "Cy"}, 0},
      {"the last row", {"Ann", "Bob", "Cy"}, 2, {"Ann", "Bob"}, std::nullopt},
      {"the only row", {"Ann"}, 0, {}, std::nullopt},
      {"no row chosen", {"Ann", "Bob"}, std::nullopt, {"Ann", "Bob"}, std::nullopt},
      {"an empty list", {}, 0, {}, std::nullopt},
      {"a row past the end", {"Ann"}, 1, {"Ann"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A desk of its own that offers nothing, so no other desk joins its list.
    MessengerCopy& desk = AddCopy("desk");
    desk.logic->Open();
    copy = &desk;
    Online(c.people);
    const int redisplays = desk.view.people_redisplays;
    EXPECT_EQ(desk.logic->DeletePerson(c.chosen), c.chosen_after);
    EXPECT_EQ(People(), c.left);
    // The To list must not keep showing a row that is gone.
    if (c.left != c.people) {
      EXPECT_GT(desk.view.people_redisplays, redisplays);
    }
  }
}

TEST_F(Commands, ClosingEditToListAnnouncesAndSavesTheListWithoutTheDeleted) {
  Online({"Ann", "Bob", "Cy"});
  copy->logic->SavePeopleList();
  copy->node.announcements.clear();
  copy->view.SelectPerson(copy->Row("Cy"));

  std::vector<std::string> saved_while_open;
  bool announced_while_open = true;
  copy->view.while_editing_to_list = [&] {
    copy->logic->DeletePerson(copy->Row("Bob"));
    saved_while_open = SavedPeople();
    announced_while_open = Announced();
  };
  copy->logic->EditToList();

  EXPECT_EQ(copy->view.edit_to_list_runs, 1);
  EXPECT_EQ(saved_while_open, (std::vector<std::string>{"Ann", "Bob", "Cy"}));
  EXPECT_FALSE(announced_while_open);
  EXPECT_TRUE(Announced()) << "the network hears of this copy at once";
  EXPECT_EQ(SavedPeople(), (std::vector<std::string>{"Ann", "Cy"}));
  EXPECT_FALSE(copy->logic->state().TOLISTCHANGED);
  EXPECT_TRUE(copy->view.boxes.empty());

  // Someone deleted while online comes back with the next refresh.
  copy->logic->RefreshToList();
  EXPECT_EQ(People(), (std::vector<std::string>{"Ann", "Bob", "Cy"}));
  EXPECT_TRUE(copy->logic->people().at(*copy->Row("Bob")).ONLINE);
}

TEST_F(Commands, TheAddressBookOpensTheOfficeLinkOrElseTheProgramsOwn) {
  struct Case {
    const char* what;
    bool link_found;
    bool desktop_opens;
    std::vector<std::string> opened;
    int own;
  };
  const Case cases[] = {
      {"link opened", true, true, {"AddressBook.lnk"}, 0},
      {"link the desktop cannot open", true, false, {"AddressBook.lnk"}, 1},
      {"no link", false, true, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessengerCopy& desk = AddCopy("desk");
    desk.logic->state().ALTERNATEADDRESSBOOK = c.link_found;
    desk.view.desktop_opens = c.desktop_opens;
    desk.logic->Open();
    EXPECT_EQ(desk.view.address_book_enabled, c.link_found);

    desk.logic->OpenAddressBook();
    EXPECT_EQ(desk.view.opened_with_desktop, c.opened);
    EXPECT_EQ(desk.view.own_address_books, c.own);
    EXPECT_EQ(desk.logic->state().LOADNORMALADDRESSBOOK, c.own == 1);
  }
}

}  // namespace
