#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "messenger/main_view.h"
#include "messenger/main_window_logic.h"
#include "messenger/message_header.h"
#include "messenger/this_messenger.h"
#include "support/fake_network.h"
#include "support/fake_view.h"
#include "support/object_thread.h"
#include "support/recorded_notices.h"
#include "support/temp_folder.h"

namespace testing_support {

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
        view, messages, to_list, settings, program, thread.dispatcher(), notices, clock, {}});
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
  // Hands the messenger a message from "pc9" as if it came off the network.
  void Receive(std::int32_t message_id, std::string_view text, std::string_view from = "pc9 desk") {
    messenger::MessageHeader header;
    header.GUID1 = 90;
    header.GUID2 = 91;
    header.MESSAGEID = message_id;
    header.SENTDATE = wirelay::DayNumber(2026, 12, 1);
    header.SENTTIME = 1 + 100 * (9 * 3600 + 30 * 60);
    header.VERSION = 43;
    messenger::ThisMessenger& object = logic->messenger();
    object.PACKET = {};
    object.PACKET.COMMAND = messenger::kCommandMessage;
    object.PACKET.BINDATA = messenger::BuildMessagePayload(header, text, from);
    object.PACKET.BINDATALEN = static_cast<std::int32_t>(object.PACKET.BINDATA.size());
    object.PACKET.TONETNAME = node.NetName();
    object.PACKET.FROMNETNAME = "pc9";
    object.Process();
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
  RecordedNotices notices;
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
