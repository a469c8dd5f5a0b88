// Commands of the main window that open other windows, without a screen:
// Edit To List (deleting people, and what follows its closing) and the
// address book, and the history and Options windows.
#include <gtest/gtest.h>

#include "messenger_fixture.h"
#include "support/messenger_server.h"

namespace {

using testing_support::MessengerServer;

using testing_support::MessengerCopy;
using testing_support::MessengerTest;

// A single copy named "pc1 desk", started before each test.
class Commands : public MessengerTest {
 protected:
  void SetUp() override {
    copy = &AddCopy("pc1 desk");
    copy->Start();
  }
  // Brings people online, as a refresh of the server list would.
  void Online(const std::vector<std::string>& names) {
    // Each added server gets the number 100 plus the list's current size, so every server added
    // here has its own number. ServersChanged then applies the new list.
    auto& servers = *copy->logic->messenger().SERVERS;
    for (const std::string& name : names) {
      servers.push_back(
          MessengerServer(name, "pc-" + name, static_cast<std::int32_t>(100 + servers.size())));
    }
    copy->logic->messenger().ServersChanged();
  }
  // Names from the in-memory To list, in its order.
  std::vector<std::string> People() const {
    std::vector<std::string> names;
    for (const auto& person : copy->logic->people().entries()) names.push_back(person.NAME);
    return names;
  }
  // Walks the stored To list by NameKey from its start until Next fails.
  std::vector<std::string> SavedPeople() {
    std::vector<std::string> names;
    copy->to_list.SetToStart(messenger::ToListKey::NameKey);
    messenger::ToListRecord record;
    while (copy->to_list.Next(record).ok()) names.push_back(record.NAME);
    return names;
  }
  // True once the node has recorded the announcement {1, 2}.
  [[nodiscard]] bool Announced() const {
    const auto& sent = copy->node.announcements;
    return std::find(sent.begin(), sent.end(), std::pair{1, 2}) != sent.end();
  }

  MessengerCopy* copy = nullptr;
};

// DeletePerson returns the row chosen afterwards. That is the same index when a later row moved up
// into it, and nullopt after deleting the last row. Nothing is deleted when no row is chosen, the
// list is empty or the index is past the end.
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
    // Points copy at this desk, so Online and People act on it.
    copy = &desk;
    Online(c.people);
    // The redisplay count is taken before the delete, so only a redisplay caused by it counts.
    const int redisplays = desk.view.people_redisplays;
    EXPECT_EQ(desk.logic->DeletePerson(c.chosen), c.chosen_after);
    EXPECT_EQ(People(), c.left);
    // The To list must not keep showing a row that is gone.
    if (c.left != c.people) {
      EXPECT_GT(desk.view.people_redisplays, redisplays);
    }
  }
}

// The view runs while_editing_to_list while the window is open. A delete made then is neither
// saved nor announced until the window closes. Closing announces the list, saves it without Bob,
// clears TOLISTCHANGED and shows no message box.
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
  // Bob is still among the online servers, so the refresh puts him back online.
  EXPECT_EQ(People(), (std::vector<std::string>{"Ann", "Bob", "Cy"}));
  EXPECT_TRUE(copy->logic->people().at(*copy->Row("Bob")).ONLINE);
}

// ALTERNATEADDRESSBOOK marks a found link, which is handed to the desktop. If the desktop cannot
// open it, or there is no link, the program's own address book opens once and
// LOADNORMALADDRESSBOOK is set.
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

    desk.logic->OpenAddressBook();
    EXPECT_EQ(desk.view.opened_with_desktop, c.opened);
    EXPECT_EQ(desk.view.own_address_books, c.own);
    EXPECT_EQ(desk.logic->state().LOADNORMALADDRESSBOOK, c.own == 1);
  }
}

// What the user does in the Options window before leaving it.
struct OptionsVisit {
  const char* what;
  std::optional<bool> admin;  // the box clicked to this value
  std::optional<bool> no_tip;
  std::string typed;  // the name field when Save is pressed
  bool save = true;   // else Cancel
  // Expected afterwards:
  bool item_shown;
  bool admin_in_file;
  bool no_tip_in_file;
  std::string name_in_file;
  // How many notes Save returned.
  int notes;
};

// Ticking a box changes the program's flag at once, even on Cancel. The file changes only on Save.
// Name is written only when the typed name differs from the current one, cut to 80 characters, and
// comes with kNameChangeNote. NameDescription keeps the old name for this run.
TEST_F(Commands, OptionsActOnTheFlagsAtOnceAndOnlySaveWritesTheFile) {
  const std::string long_name(90, 'n');
  const OptionsVisit visits[] = {
      {"save unchanged", std::nullopt, std::nullopt, "pc1 desk", true, false, false, false, "", 0},
      {"save a new name", std::nullopt, std::nullopt, "Front Desk", true, false, false, false,
       "Front Desk", 1},
      {"tick admin, save", true, std::nullopt, "pc1 desk", true, true, true, false, "", 0},
      {"tick admin, cancel", true, std::nullopt, "ignored", false, true, false, false, "", 0},
      {"tick no tip, save", std::nullopt, true, "pc1 desk", true, false, false, true, "", 0},
      {"tick no tip, cancel", std::nullopt, true, "", false, false, false, false, "", 0},
      {"a long name is cut", std::nullopt, std::nullopt, long_name, true, false, false, false,
       std::string(80, 'n'), 1},
  };
  for (const OptionsVisit& v : visits) {
    SCOPED_TRACE(v.what);
    // A fresh desk per visit, so the form always starts with "pc1 desk" as TEMPDESCRIPTION.
    MessengerCopy& desk = AddCopy("pc1 desk");
    desk.Start();
    // The main window is brought to the front so that options_under_topmost shows whether Options
    // opened beneath it.
    desk.view.BringToFront();
    std::vector<std::string> notes;
    desk.view.while_in_options = [&](messenger::OptionsForm& form) {
      EXPECT_EQ(form.TEMPDESCRIPTION(), "pc1 desk");
      if (v.admin) form.SetAdminRights(*v.admin);
      if (v.no_tip) form.SetDontShowRestoreTip(*v.no_tip);
      // The flags follow the boxes while the window is still open.
      EXPECT_EQ(desk.program.gAdminRights, v.admin.value_or(false));
      if (v.save) {
        if (auto note = form.Save(v.typed)) notes.push_back(*note);
      }
    };
    desk.logic->Options();

    EXPECT_EQ(desk.view.options_runs, 1);
    EXPECT_EQ(desk.view.options_under_topmost, 0);
    // The Remote Shutdown item follows the admin flag as the boxes left it.
    EXPECT_EQ(desk.view.remote_shutdown_item, v.item_shown);
    EXPECT_EQ(desk.program.gDontShowRestoreTip, v.no_tip.value_or(false));
    EXPECT_EQ(desk.program.NameDescription, "pc1 desk") << "the name changes at the next start";
    EXPECT_EQ(desk.settings.ReadFlag("AdminRights", false), v.admin_in_file);
    EXPECT_EQ(desk.settings.ReadFlag("DontShowRestoreTip", false), v.no_tip_in_file);
    EXPECT_EQ(desk.settings.ReadText("Name"), v.name_in_file);
    EXPECT_EQ(notes.size(), static_cast<std::size_t>(v.notes));
    if (!notes.empty()) {
      EXPECT_EQ(notes[0], messenger::OptionsForm::kNameChangeNote);
    }
  }
}

// Admin rights are set in both the file and the program before the start, so the item is shown.
// Clearing the box then leaving Options without Save hides the item for this run only, while the
// file keeps 1.
TEST_F(Commands, ClearingAdminRightsAndCancellingHidesTheItemForThisRunOnly) {
  MessengerCopy& desk = AddCopy("admin desk");
  ASSERT_EQ(desk.settings.WriteInteger("AdminRights", 1), 0);
  desk.program.gAdminRights = true;
  desk.Start();
  ASSERT_TRUE(desk.view.remote_shutdown_item);
  desk.view.while_in_options = [](messenger::OptionsForm& form) { form.SetAdminRights(false); };
  desk.logic->Options();
  EXPECT_FALSE(desk.view.remote_shutdown_item);
  EXPECT_TRUE(desk.settings.ReadFlag("AdminRights", false)) << "the next start shows it again";
}

// After BringToFront, ViewHistory must clear topmost so the history window is not covered. Each
// call opens another window.
TEST_F(Commands, EachViewHistoryOpensAWindowNotCoveredByTheMainWindow) {
  copy->view.BringToFront();
  copy->logic->ViewHistory();
  EXPECT_FALSE(copy->view.topmost);
  copy->logic->ViewHistory();
  EXPECT_EQ(copy->view.histories, 2);
}

// Each call opens a window and none opens under a topmost main window. With the main window hidden
// there is nothing to release, and the main window stays hidden.
TEST_F(Commands, EachRemoteShutdownOpensAWindowNotCoveredByTheMainWindow) {
  copy->view.BringToFront();
  copy->logic->RemoteShutdown();
  copy->view.HideWindow();  // in the notification area: nothing to release
  copy->logic->RemoteShutdown();
  EXPECT_EQ(copy->view.remote_shutdowns, 2);
  EXPECT_EQ(copy->view.remote_shutdowns_under_topmost, 0);
  EXPECT_FALSE(copy->view.IsShown()) << "opening it does not show the main window";
}

}  // namespace
