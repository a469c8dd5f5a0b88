#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "messenger/main_view.h"
#include "messenger/main_window_logic.h"
#include "messenger/this_messenger.h"
#include "support/fake_network.h"
#include "support/object_thread.h"
#include "support/temp_folder.h"

namespace testing_support {

// The window on screen, as the rules see it: it keeps what it was told.
class FakeView final : public messenger::MainView {
 public:
  void SetText(std::string_view text) override { text_ = text; }
  [[nodiscard]] std::string Text() const override { return text_; }
  void CursorToStart() override { ++cursor_moves; }
  void SetStatus(Zone zone, std::string_view text) override {
    (zone == Zone::Status ? status_ : unread_) = text;
  }
  [[nodiscard]] std::string Status(Zone zone) const override {
    return zone == Zone::Status ? status_ : unread_;
  }
  void PeopleChanged() override { ++people_redisplays; }
  void SelectPerson(std::optional<std::size_t> row) override { selected_ = row; }
  [[nodiscard]] std::optional<std::size_t> SelectedPerson() const override { return selected_; }
  void SetNewButton(std::string_view text, std::string_view tip) override {
    new_button = std::string(text) + "|" + std::string(tip);
  }
  void ShowRemoteShutdownItem(bool visible) override { remote_shutdown_item = visible; }
  void ShowMessageBox(std::string_view text) override { boxes.emplace_back(text); }
  [[nodiscard]] bool IsShown() const override { return shown; }
  void ShowWindow() override { shown = true; }
  void HideWindow() override { shown = false; }
  void BringToFront() override {
    shown = true;
    ++brought_to_front;
  }
  void SetTrayIcon(std::string_view icon, std::string_view tip) override {
    tray = std::string(icon) + "|" + std::string(tip);
  }
  void PlaySound(std::string_view file) override { sounds.emplace_back(file); }
  void ShowRestoreTip() override { ++restore_tips; }
  void CloseForGood() override { closed_for_good = true; }

  // What a user types replaces the field.
  void Type(std::string_view text) { text_ = text; }

  std::vector<std::string> boxes;
  std::vector<std::string> sounds;
  std::string tray;
  std::string new_button = "&New|Clears the message";
  bool shown = false;
  bool remote_shutdown_item = false;
  bool closed_for_good = false;
  int brought_to_front = 0;
  int cursor_moves = 0;
  int people_redisplays = 0;
  int restore_tips = 0;

 private:
  std::string text_;
  std::string status_;
  std::string unread_;
  std::optional<std::size_t> selected_;
};

// A clock that stands still until the test moves it.
class StillClock final : public wirelay::Clock {
 public:
  [[nodiscard]] wirelay::LocalStamp Now() const override { return now; }
  wirelay::LocalStamp now{wirelay::DayNumber(2026, 12, 16), 15 * 360000 + 4 * 6000 + 1};
};

// One copy of the program on a node of a fake network: its data files in a
// folder of its own, its window's rules, and a window that records.
class MessengerCopy {
 public:
  // The copy's files go in `folder`; its people know it as "pcN desk".
  MessengerCopy(FakeNetwork& network, std::filesystem::path data_folder, std::string user_name)
      : node(network.AddNode()),
        folder(std::move(data_folder)),
        thread(node, {"/wirelaylog"}),
        settings(Prepare(folder) / "tarnwick_bureau_telegraph.ini") {
    program.NameDescription = std::move(user_name);
    program.own_id = node.LocalNetID();
    EXPECT_TRUE(messages.Open(folder).ok());
    EXPECT_TRUE(to_list.Open(folder).ok());
    logic = std::make_unique<messenger::MainWindowLogic>(messenger::MainWindowLogic::Parts{
        view, messages, to_list, settings, program, thread.dispatcher(), clock, {}});
  }
  ~MessengerCopy() {
    logic->Close();
    logic.reset();
  }

  // Opens the window and starts the messenger as the program does.
  void Start() {
    logic->Open();
    ASSERT_EQ(logic->StartMessenger(), 0);
  }
  void Stop() { logic->messenger().Kill(); }

  // The row of the person called `name` in the To list.
  std::optional<std::size_t> Row(std::string_view name) const {
    return logic->people().FindByName(name);
  }
  void SendTo(std::string_view name, std::string_view text) {
    view.SelectPerson(Row(name));
    view.Type(text);
    logic->PressSend();
  }
  // Hands on every event waiting for this copy.
  int Pump() { return thread.Pump(); }
  [[nodiscard]] bool Logged(std::string_view text) const { return thread.context.lines.Has(text); }

  std::vector<messenger::MessageRecord> AllMessages() {
    std::vector<messenger::MessageRecord> all;
    messages.SetToStart(messenger::MessagesKey::IDKey);
    messenger::MessageRecord record;
    while (messages.Next(record).ok()) all.push_back(record);
    return all;
  }

  FakeNode& node;
  std::filesystem::path folder;
  PumpedThread thread;
  messenger::MessagesFile messages;
  messenger::ToListFile to_list;
  messenger::Settings settings;
  messenger::ProgramState program;
  StillClock clock;
  FakeView view;
  std::unique_ptr<messenger::MainWindowLogic> logic;

 private:
  static const std::filesystem::path& Prepare(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    return folder;
  }
};

// Copies on one fake network, each with a data folder of its own.
class MessengerTest : public ::testing::Test {
 protected:
  MessengerCopy& AddCopy(std::string user_name) {
    const auto folder = temp_.path() / ("copy" + std::to_string(copies_.size() + 1));
    copies_.push_back(std::make_unique<MessengerCopy>(network_, folder, std::move(user_name)));
    return *copies_.back();
  }

  TempFolder temp_;
  FakeNetwork network_;
  std::vector<std::unique_ptr<MessengerCopy>> copies_;
};

// Hands on the events of every copy until none is left.
inline void Settle(std::initializer_list<MessengerCopy*> copies) {
  for (int round = 0; round < 100; ++round) {
    int handed = 0;
    for (MessengerCopy* copy : copies) handed += copy->Pump();
    if (handed == 0) return;
  }
  ADD_FAILURE() << "events kept coming";
}

}  // namespace testing_support
