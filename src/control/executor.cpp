/*
 * Checks a decoded request's command word and argument count, calls the matching ControlTarget
 * method, and words the result as a Reply. Execute does the checking and dispatch, refusing
 * anything malformed before the target is touched; the helpers only format what the target
 * returns.
 */
#include "control/executor.h"

#include <algorithm>
#include <string_view>

namespace control {
namespace {

Reply Error(std::string text) { return {false, std::move(text)}; }

Reply Send(std::string_view to, std::string_view text, messenger::ControlTarget& target) {
  const auto result = target.SendTo(to, text);
  // Nothing is sent when the name matches no one.
  if (!result.found) return Error("No one called " + std::string(to) + " is in the To list.");
  std::string out;
  // The status line comes first, then each message box's text.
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
    // Tab-separated fields, one person per line, for example "Ann\tann-pc\tyes".
    out += person.name + "\t" + person.net_name + "\t" + (person.online ? "yes" : "no") + "\n";
  }
  return {true, out};
}

Reply Unread(messenger::ControlTarget& target) {
  const auto unread = target.UnreadMessages();
  std::string out = "Unread messages: " + std::to_string(unread.count) + "\n";
  // The Shown block appears only when the target reports a shown message's sender or text.
  if (unread.from || unread.text) {
    out += "Shown: " + std::to_string(unread.position) + "\n";
    if (unread.from) out += "From: " + *unread.from + "\n";
    if (unread.text) out += "Text: " + *unread.text + "\n";
  }
  return {true, out};
}

Reply RemoteList(messenger::ControlTarget& target) {
  std::string out;
  for (const auto& copy : target.RemoteCopies()) {
    out += copy.description + "\t" + copy.net_name + "\t" + copy.ip + "\n";
  }
  return {true, out};
}

Reply Remote(const std::string& command, const messenger::ControlTarget::RemoteResult& result) {
  if (!result.allowed) {
    return Error(command +
                 " is for administrators: switch on AdminRights in this copy's Options first.");
  }
  const std::string what = command == kRemoteWarn ? "Warning" : "Shutdown";
  std::string out;
  if (result.sent_to.empty()) {
    out = "No copy is listed: nothing was sent.\n";
  } else {
    out = what + " sent to";
    for (const auto& name : result.sent_to) out += " " + name;
    out += ".\n";
  }
  for (std::string error : result.errors) {
    std::replace(error.begin(), error.end(), '|', '\n');
    out += error + "\n";
  }
  // ok only when at least one copy was sent to and no error came back: sent to two copies with one
  // error, the text lists both names and the error, but the reply is not ok.
  return {!result.sent_to.empty() && result.errors.empty(), out};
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
  if (command == kRemoteWarn || command == kRemoteShutdown) {
    const bool warn = command == kRemoteWarn;
    // For remote-warn request[1] is the text and net names start at request[2]; for
    // remote-shutdown they start at request[1].
    if (warn && (arguments < 1 || request[1].empty())) return Error("remote-warn takes a text.");
    // {"remote-warn", "Stop", "a", "b"} gives to = {"a", "b"}; an empty list means every copy
    // listed.
    const std::vector<std::string> to(request.begin() + (warn ? 2 : 1), request.end());
    if (std::any_of(to.begin(), to.end(), [](const auto& name) { return name.empty(); }))
      return Error(command + ": a net name is blank.");
    return Remote(command, warn ? target.RemoteWarn(to, request[1]) : target.RemoteShutdown(to));
  }
  const bool known = command == kPeople || command == kUnread || command == kQuit ||
                     command == kRemoteList || command == kIdentity;
  if (!known) return Error("Unknown command: " + command);
  if (arguments != 0) return Error(command + " takes no arguments.");
  if (command == kPeople) return People(target);
  if (command == kUnread) return Unread(target);
  if (command == kRemoteList) return RemoteList(target);
  if (command == kIdentity) return {true, target.Identity() + "\n"};
  // quit is the only known command left at this point.
  target.Quit();
  return {true, "Bureau Telegraph is closing.\n"};
}

}  // namespace control
