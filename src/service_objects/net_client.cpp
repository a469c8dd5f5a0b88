/*
 * Keeps the list of servers for a service and sends packets to them. Init registers the service
 * through NetServer, subscribes to news of server changes on the kServersChanged offset, and
 * fetches the first list. GetServers fills SERVERS from the port, sorts it by SPEED and makes the
 * first entry the default; UseNextServer moves the default one step down that order. Send prepares
 * PACKET and hands it to SendOne, which numbers and sends it to one server or, with BROADCAST, to
 * each in turn. TakeEvent refreshes the list on change news until Kill releases MYSERVERS.
 */
#include "service_objects/net_client.h"

#include <algorithm>

#include "service_objects/object_log.h"
#include "transport/text_8bit.h"
#include "transport/wire_constants.h"

namespace service_objects {

NetClient::NetClient(EventDispatcher& dispatcher) : NetServer(dispatcher) {}

void NetClient::Init(const std::string& name, std::int32_t options) {
  Log("Called for ServiceName = " + name, "NetClient.Init", ObjectLog::kInformation);
  // Each Init makes a fresh list, and SERVERS points at it until a caller replaces SERVERS.
  MYSERVERS = std::make_shared<ServerList>();
  SERVERS = MYSERVERS;
  NetServer::Init(name, options);

  wirelay::SERVICE subscription = SERVICE;
  // The subscription is the same service record with its event moved to base + 3, the event
  // TakeEvent watches.
  subscription.EVENT = SERVICE.EVENT + kServersChanged;
  port_.NetNotify(wirelay::kServiceRecordSize, subscription);

  // The first list is fetched with error messages shown; ERROR stays the
  // result of the start.
  const bool suppress = SUPPRESSERRORMSG;
  const std::int32_t error = ERROR;
  const std::string error_string = ERRORSTRING;
  SUPPRESSERRORMSG = false;
  // If the start failed with a non-zero ERROR and GetServers then returns 0, ERROR is put back to
  // the start's value.
  GetServers();
  SUPPRESSERRORMSG = suppress;
  ERROR = error;
  ERRORSTRING = error_string;
}

void NetClient::GetServers() {
  ERROR = port_.NetGetServer(wirelay::kServiceRecordSize, SERVICE, *SERVERS);
  // Any non-zero result other than -15 or -16 raises an ErrorTrap; those two leave ERROR set
  // without a report, and the list is still sorted and the default still taken.
  if (ERROR != 0 && ERROR != -15 && ERROR != -16) {
    ErrorTrap("An error occurred while attempting to Get Servers on service " + SERVICE.SERVICENAME,
              "(parent)NetClient.GetServers");
  }
  // stable_sort keeps the port's order among servers of equal SPEED: A, B and C with speeds 3, 1
  // and 3 become B, A, C.
  std::stable_sort(SERVERS->begin(), SERVERS->end(),
                   [](const auto& a, const auto& b) { return a.SPEED < b.SPEED; });
  // An empty list clears the default, which UseNextServer then refuses.
  DEFAULTSERVERNETNAME = SERVERS->empty() ? std::string() : SERVERS->front().NETNAME;
  Log("ServiceName = " + SERVICE.SERVICENAME + " records (self.server) = " +
          std::to_string(SERVERS->size()) + " self.DefaultServerNetName = " + DEFAULTSERVERNETNAME,
      "NetClient.GetServers", ObjectLog::kInformation);
}

void NetClient::UseNextServer() {
  const std::string last = DEFAULTSERVERNETNAME;
  ERROR = 0;
  if (wirelay::ClipBlanks(last).empty()) {
    ERROR = -15;
    Log("ServiceName = " + SERVICE.SERVICENAME +
            " lastDefaultServerNetName is blank. This is an error. GetServers must be called "
            "before UseNextServers",
        "NetClient.UseNextServers", ObjectLog::kError);
    return;
  }
  if (SERVERS->empty()) {
    ERROR = -15;
    Log("ServiceName = " + SERVICE.SERVICENAME +
            " There are no Servers in the self.Servers queue. You must call GetServers before "
            "calling UseNextServers. Don't call UseNextServers when GetServers fail.",
        "NetClient.UseNextServers", ObjectLog::kError);
    return;
  }
  // Names are compared with blanks clipped on both sides; a default that has dropped out of a
  // refreshed list leaves no next server, just as the last entry does.
  const auto current = std::find_if(SERVERS->begin(), SERVERS->end(), [&](const auto& s) {
    return wirelay::ClipBlanks(s.NETNAME) == wirelay::ClipBlanks(last);
  });
  // No wrap-around: past the last server there is none.
  if (current == SERVERS->end() || std::next(current) == SERVERS->end()) {
    ERROR = -15;
    Log("ServiceName = " + SERVICE.SERVICENAME +
            " There are no more Servers to cycle through. self.error = " + std::to_string(ERROR),
        "NetClient.UseNextServer", ObjectLog::kError);
    return;
  }
  // With the list sorted A, B, C, a default of B becomes C; from C the call sets -15 and the
  // default stays C.
  DEFAULTSERVERNETNAME = std::next(current)->NETNAME;
  Log("ServiceName = " + SERVICE.SERVICENAME + " lastDefaultServerNetName = " + last +
          " Using next self.UseServer = " + DEFAULTSERVERNETNAME,
      "NetClient.UseNextServer", ObjectLog::kInformation);
}

void NetClient::Send() {
  // Checked before any field is touched, so a rejected packet keeps its options and SENDREPLY.
  if (PACKET.BINDATALEN > static_cast<std::int32_t>(wirelay::kMaxBinData)) {
    ERROR = -4;
    ErrorTrap("Size of self.packet.binDataLen (" + std::to_string(PACKET.BINDATALEN) +
                  ") is larger than allowed (" + std::to_string(wirelay::kMaxBinData) + ").",
              "NetClient.Send");
    return;
  }
  // SENDREPLY lasts one send: it is folded into OPTIONS and cleared on every send that passes the
  // size check.
  if (SENDREPLY) PACKET.OPTIONS |= wirelay::kNetResponse;
  SENDREPLY = false;
  PACKET.SERVICENAME = SERVICE.SERVICENAME;
  // A reply keeps the from-name and thread fields it arrived with; only a new request is stamped
  // with this node's name and thread.
  if ((PACKET.OPTIONS & wirelay::kNetResponse) != 0) {
    Log("Sending this packet as a send reply packet (Net:Response)", "NetClient.Send",
        ObjectLog::kInformation);
  } else {
    PACKET.FROMNETNAME = port_.NetName();
    PACKET.TOTHREAD = 0;
    PACKET.FROMTHREAD = SERVICE.THREAD;
  }
  if (BROADCAST) {
    // Each copy is a set of its own; ERROR tells of the last.
    const ServerList servers = *SERVERS;
    for (const wirelay::ServerRecord& server : servers) {
      PACKET.TONETNAME = server.NETNAME;
      SendOne();
    }
    return;
  }
  // A blank destination falls back to the default server, while a name set earlier is kept.
  if (wirelay::ClipBlanks(PACKET.TONETNAME).empty()) PACKET.TONETNAME = DEFAULTSERVERNETNAME;
  SendOne();
}

void NetClient::SendOne() {
  PACKET.PACKETNUMBER = NEXTPACKETNUMBER;
  PACKET.SETNUMBER = NEXTSETNUMBER;
  Log("ServiceName = " + SERVICE.SERVICENAME + " Sending Packet ToNetName = " + PACKET.TONETNAME +
          " ToThread = " + std::to_string(PACKET.TOTHREAD) + " FromNetName = " +
          PACKET.FROMNETNAME + " FromThread = " + std::to_string(PACKET.FROMTHREAD) +
          " DataLength = " + std::to_string(PACKET.BINDATALEN) + " Command = " +
          std::to_string(PACKET.COMMAND) + " SetNumber = " + std::to_string(PACKET.SETNUMBER) +
          " PacketNumber = " + std::to_string(PACKET.PACKETNUMBER) +
          " Options = " + std::to_string(PACKET.OPTIONS),
      "NetClient.Send", ObjectLog::kInformation);
  // Numbering below advances even when this send fails.
  ERROR = SendPacket();
  // An unordered packet, or the last of an ordered set, closes its set: three ordered packets go
  // out as 0, 1 and 2 of one set, and the set number moves on after the one marked last.
  if ((PACKET.OPTIONS & wirelay::kOrderedSet) == 0 || (PACKET.OPTIONS & wirelay::kLastOfSet) != 0) {
    ++NEXTSETNUMBER;
    NEXTPACKETNUMBER = 0;
  } else {
    ++NEXTPACKETNUMBER;
  }
  if (ERROR != 0) {
    ErrorTrap(
        "An error occurred while attempting to send a packet from service " + SERVICE.SERVICENAME,
        "(parent) NetClient.Send");
  }
}

void NetClient::TakeEvent(std::int32_t event) {
  if (!INITALISED) return;
  // Kill leaves the subscription in place; news that comes after it is not
  // wanted.
  if (event == SERVICE.EVENT + kServersChanged && MYSERVERS != nullptr) {
    Log("Got a request to execute GetServers again (Will call ServersChanged and GetServers). "
        "ServiceName = " +
            SERVICE.SERVICENAME,
        "NetClient.TakeEvent", ObjectLog::kInformation);
    GetServers();
    ServersChanged();
  }
  // Base handling still runs for every event; it has no case for the change-news offset and
  // ignores it.
  NetServer::TakeEvent(event);
}

void NetClient::Kill() {
  // An object that was never initialised has no service to stop.
  if (!INITALISED) return;
  NetServer::Kill();
  // Holders of SERVERS keep the list after this; only this object's own hold ends, which also
  // stops further change news from being acted on.
  MYSERVERS.reset();
}

}  // namespace service_objects
