#pragma once

#include <string>
#include <vector>

#include "control/reply.h"
#include "messenger/control_target.h"

namespace control {

// The command words a request may begin with.
inline constexpr const char* kSend = "send";
inline constexpr const char* kPeople = "people";
inline constexpr const char* kUnread = "unread";
inline constexpr const char* kQuit = "quit";
// remote-warn TEXT [NETNAME...]; remote-shutdown [NETNAME...]: no net name
// means every copy listed.
inline constexpr const char* kRemoteWarn = "remote-warn";
inline constexpr const char* kRemoteShutdown = "remote-shutdown";
inline constexpr const char* kRemoteList = "remote-list";
inline constexpr const char* kIdentity = "identity";

// Carries out one request (command word, then its arguments) on `target` and
// words the answer. A request that is wrong in any way is answered with an
// error and calls nothing.
Reply Execute(const std::vector<std::string>& request, messenger::ControlTarget& target);

}  // namespace control
