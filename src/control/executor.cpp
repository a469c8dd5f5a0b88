#include "control/executor.h"

#include <algorithm>
#include <string_view>

namespace control {
namespace {

Reply Error(std::string text) { return {false, std::move(text)}; }

Reply Send(std::string_view to, std::string_view text, messenger::ControlTarget& target) {
  const auto result = target.SendTo(to, text);
  if (!result.found) return Error("No one called " + std::string(to) + " is in the To list.");
  std::string out;
  if (!result.status.empty()) out += result.status + "\n";
  for (std::string box : result.boxes) {
    // A message box breaks its lines at '|'.
    std::replace(box.begin(), box.end(), '|', '\n');
    out += box + "\n";
  }
  return {true, out};
}

Reply People(const messenger::ControlTarget& target) {
  std::string out;
  for (const auto& person : target.People()) {
    out += person.name + "\t" + person.net_name + "\t" + (person.online ? "yes" : "no") + "\n";
  }
  return {true, out};
}

Reply Unread(messenger::ControlTarget& target) {
  const auto unread = target.UnreadMessages();
  std::string out = "Unread messages: " + std::to_string(unread.count) + "\n";
  if (unread.from || unread.text) {
    out += "Shown: " + std::to_string(unread.position) + "\n";
    if (unread.from) out += "From: " + *unread.from + "\n";
    if (unread.text) out += "Text: " + *unread.text + "\n";
  }
  return {true, out};
}

}  // namespace

Reply Execute(const std::vector<std::string>& request, messenger::ControlTarget& target) {
  if (request.empty()) return Error("The request names no command.");
  const std::string& command = request[0];
  const std::size_t arguments = request.size() - 1;
  if (command == kSend) {
    if (arguments != 2) return Error("send takes a name and a text.");
    return Send(request[1], request[2], target);
  }
  const bool known = command == kPeople || command == kUnread || command == kQuit;
  if (!known) return Error("Unknown command: " + command);
  if (arguments != 0) return Error(command + " takes no arguments.");
  if (command == kPeople) return People(target);
  if (command == kUnread) return Unread(target);
  target.Quit();
  return {true, "Bureau Telegraph is closing.\n"};
}

}  // namespace control
