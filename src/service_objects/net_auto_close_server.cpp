/*
 * Acts on the close-down commands that arrive for this service. Process, run by NetServer for each
 * collected packet, ignores other commands and refuses senders whose DIRECTRESPONSE GUID pair is
 * not in the trusted list. Once a shutdown has been accepted, it ignores everything after it. A
 * warning is shown through the notices with WARNINGTIMER. A shutdown sets shutting_down_ and hands
 * the notices a callback that calls CloseApplication when the notice's time is up. A blank message
 * text falls back to the configured default.
 */
#include "service_objects/net_auto_close_server.h"

#include <algorithm>
#include <utility>

#include "service_objects/close_down_commands.h"
#include "service_objects/object_log.h"
#include "transport/text_8bit.h"

namespace service_objects {
namespace {

constexpr char kProcess[] = "NetAutoCloseServer.Process";
constexpr std::size_t kSenderNameLimit = 80;

// True for text that is empty or holds only blanks once clipped.
bool Blank(std::string_view text) { return wirelay::ClipBlanks(text).empty(); }

}  // namespace

NetAutoCloseServer::NetAutoCloseServer(EventDispatcher& dispatcher, CloseDownNotices& notices,
                                       std::vector<NodeIdentity> trusted)
    : NetServer(dispatcher), notices_(notices), trusted_(std::move(trusted)) {}

void NetAutoCloseServer::Init(const std::string& name, std::int32_t options) {
  Log("Starting AutoCloseServer Object", "NetAutoCloseServer.Init", ObjectLog::kInformation);
  // Only the warning default is filled in here; a blank DEFAULTCLOSEDOWNMESSAGE stays blank.
  if (Blank(DEFAULTWARNINGMESSAGE)) DEFAULTWARNINGMESSAGE = kDefaultWarning;
  NetServer::Init(name, options);
}

bool NetAutoCloseServer::Trusted(const wirelay::NetID& sender) const {
  // Both GUID halves must match; an empty trusted list finds nothing, so every sender is refused.
  return std::find(trusted_.begin(), trusted_.end(), NodeIdentity{sender.GUID1, sender.GUID2}) !=
         trusted_.end();
}

std::string NetAutoCloseServer::SenderLine() const {
  // A long sender name is fitted to 80 characters before it reaches the notice.
  return "Message sent from " + wirelay::FitText(PACKET.FROMNETNAME, kSenderNameLimit);
}

void NetAutoCloseServer::Process() {
  const std::int32_t command = PACKET.COMMAND;
  if (command != kCloseDownWarning && command != kCloseDownShutdown) return;
  if (!Trusted(PACKET.DIRECTRESPONSE)) {
    Log("Refused close-down command " + std::to_string(command) + " from " +
            IdentityText({PACKET.DIRECTRESPONSE.GUID1, PACKET.DIRECTRESPONSE.GUID2}) + " (" +
            PACKET.FROMNETNAME + "): not a trusted administrator",
        kProcess, ObjectLog::kError);
    return;
  }
  // Checked after the trust test, so an untrusted sender is logged as refused even during
  // close-down.
  if (shutting_down_) {
    Log("Close-down command " + std::to_string(command) + " from " + PACKET.FROMNETNAME +
            " ignored: the program is already closing",
        kProcess, ObjectLog::kInformation);
    return;
  }
  std::string text = CloseDownTextFromWire(PACKET.BINDATA, PACKET.BINDATALEN);
  if (command == kCloseDownWarning) {
    Log("Warning message received from " + PACKET.FROMNETNAME, kProcess, ObjectLog::kInformation);
    if (Blank(text)) text = DEFAULTWARNINGMESSAGE;
    notices_.ShowWarning(SenderLine(), text, WARNINGTIMER);
    return;
  }
  Log("Shutdown message received from " + PACKET.FROMNETNAME, kProcess, ObjectLog::kInformation);
  if (Blank(text)) text = DEFAULTCLOSEDOWNMESSAGE;
  // Set before the notice starts, so any warning or shutdown that arrives while the notice runs is
  // ignored.
  shutting_down_ = true;
  notices_.ShowCloseDown(SenderLine(), text, CLOSEDOWNTIMER,
                         [this, alive = std::weak_ptr<const bool>(alive_)] {
                           if (!alive.expired()) CloseApplication();
                         });
}

}  // namespace service_objects
