/*
 * Sends close-down warnings and shutdowns from the administrator's side. Init registers a private
 * service that broadcasts. SendWarning refreshes the list, encodes the text with
 * CloseDownTextForWire and sends it, while SendShutdown sends the command with no data. The four
 * button methods set BROADCAST and TONETNAME before sending. The Selected forms walk a clipped,
 * de-duplicated list of names one name at a time; the All forms clear TONETNAME and broadcast.
 */
#include "service_objects/net_close_apps.h"

#include <algorithm>

#include "service_objects/close_down_commands.h"
#include "service_objects/object_log.h"
#include "transport/text_8bit.h"

namespace service_objects {

NetCloseApps::NetCloseApps(EventDispatcher& dispatcher) : NetClient(dispatcher) {}

void NetCloseApps::Init(const std::string& name, std::int32_t options) {
  // The private flag is ORed into whatever options the caller passes.
  NetClient::Init(name, options | wirelay::kServicePrivate);
  BROADCAST = true;
}

void NetCloseApps::SendWarning(std::string_view text) {
  Log("Sending Warning to all machines", "NetCloseApps.SendWarning", ObjectLog::kInformation);
  // The refresh comes first so that copies started since the last fetch also get the warning.
  GetServers();
  PACKET.COMMAND = kCloseDownWarning;
  PACKET.BINDATA = CloseDownTextForWire(text);
  // The length follows the encoded bytes, not the text; Send refuses anything longer than
  // kMaxBinData.
  PACKET.BINDATALEN = static_cast<std::int32_t>(PACKET.BINDATA.size());
  // Cleared so that reply or ordered-set flags from an earlier packet do not carry over.
  PACKET.OPTIONS = 0;
  Send();
}

void NetCloseApps::SendShutdown() {
  Log("Sending Shutdown to all machines", "NetCloseApps.SendShutdown", ObjectLog::kInformation);
  PACKET.COMMAND = kCloseDownShutdown;
  PACKET.BINDATA.clear();
  PACKET.BINDATALEN = 0;
  PACKET.OPTIONS = 0;
  Send();
}

namespace {

// The names to walk, taken before the first send: SendWarning refreshes the
// list, and each copy named gets one command however it changes. Blank names
// would mean the default server, and repeats would command a copy twice.
std::vector<std::string> NamesToWalk(const std::vector<std::string>& net_names) {
  // Names are clipped and kept in first-seen order: {"A", "A", "  ", "B"} gives {"A", "B"}.
  std::vector<std::string> walk;
  for (const std::string& name : net_names) {
    const std::string clipped(wirelay::ClipBlanks(name));
    if (clipped.empty() || std::find(walk.begin(), walk.end(), clipped) != walk.end()) continue;
    walk.push_back(clipped);
  }
  return walk;
}

}  // namespace

void NetCloseApps::WarnSelected(const std::vector<std::string>& net_names, std::string_view text) {
  for (const std::string& name : NamesToWalk(net_names)) {
    // Reset on each pass so that a flag set elsewhere cannot turn one named send into a broadcast.
    BROADCAST = false;
    PACKET.TONETNAME = name;
    SendWarning(text);
  }
}

void NetCloseApps::WarnAll(std::string_view text) {
  // Cleared so no stale name stays in the packet; the broadcast sets TONETNAME for each server in
  // turn anyway.
  PACKET.TONETNAME.clear();
  BROADCAST = true;
  SendWarning(text);
}

void NetCloseApps::ShutDownSelected(const std::vector<std::string>& net_names) {
  for (const std::string& name : NamesToWalk(net_names)) {
    BROADCAST = false;
    PACKET.TONETNAME = name;
    SendShutdown();
  }
}

void NetCloseApps::ShutDownAll() {
  PACKET.TONETNAME.clear();
  BROADCAST = true;
  SendShutdown();
}

}  // namespace service_objects
