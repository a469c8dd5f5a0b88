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
  std::vector<RemoteCopy> RemoteCopies() override {
    calls.push_back("remote-list");
    return copies;
  }
  RemoteResult RemoteWarn(const std::vector<std::string>& to, std::string_view text) override {
    calls.push_back("remote-warn " + std::string(text) + Names(to));
    return Remote(to);
  }
  RemoteResult RemoteShutdown(const std::vector<std::string>& to) override {
    calls.push_back("remote-shutdown" + Names(to));
    return Remote(to);
  }
  std::string Identity() const override {
    calls.push_back("identity");
    return "7001:1";
  }

  std::vector<Person> people = {{"Ann Lee", "ANN-PC", true}, {"Bob", "BOB-PC", false}};
  SendResult send_result = {true, "Message on it's way...", {"Bob is away.|Back at 3."}};
  Unread unread = {2, 1, "Ann Lee", "Lunch?"};
  std::vector<RemoteCopy> copies = {{"Ann Lee", "ANN-PC", "10.0.0.2"},
                                    {"Bob", "BOB-PC", "10.0.0.3"}};
  bool admin = true;
  std::vector<std::string> remote_errors;
  mutable std::vector<std::string> calls;

 private:
  static std::string Names(const std::vector<std::string>& to) {
    std::string names;
    for (const auto& name : to) names += " to " + name;
    return names;
  }
  // As a copy answers: nothing when it has no rights, else sent to those
  // named or to every copy listed.
  RemoteResult Remote(const std::vector<std::string>& to) const {
    if (!admin) return {};
    RemoteResult result{true, to, remote_errors};
    if (to.empty()) {
      for (const auto& copy : copies) result.sent_to.push_back(copy.net_name);
    }
    return result;
  }
};

}  // namespace testing_support
