#pragma once

#include <string>
#include <vector>

#include "messenger/control_target.h"

namespace testing_support {

// A running copy's rules with made-up answers; every call is written down,
// so a test sees that a refused request changed nothing.
class FakeControlTarget final : public messenger::ControlTarget {
 public:
  std::vector<Person> People() const override {
    calls.push_back("people");
    return people;
  }
  SendResult SendTo(std::string_view to, std::string_view text) override {
    calls.push_back("send " + std::string(to) + " " + std::string(text));
    for (const auto& person : people) {
      if (person.name == to || person.net_name == to) return send_result;
    }
    return {};
  }
  Unread UnreadMessages() override {
    calls.push_back("unread");
    return unread;
  }
  void Quit() override { calls.push_back("quit"); }

  std::vector<Person> people = {{"Ann Lee", "ANN-PC", true}, {"Bob", "BOB-PC", false}};
  SendResult send_result = {true, "Message on it's way...", {"Bob is away.|Back at 3."}};
  Unread unread = {2, 1, "Ann Lee", "Lunch?"};
  mutable std::vector<std::string> calls;
};

}  // namespace testing_support
