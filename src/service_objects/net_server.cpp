/*
 * Runs one registered service through events posted to the owning dispatcher. Init reserves a
 * block of event numbers once and registers the service with the port. TakeEvent works from each
 * event's offset: a packet-ready event counts a waiting packet and posts a collect. A collect
 * receives into PACKET when the service is idle, or posts itself again while it is busy. If
 * Process set SENDREPLY, each reply-next event sends one packet, calling MultiPacketReply first,
 * until the ordered set ends. RUNNINGSTATE and WAITINGSTATE, shared by these steps, keep one
 * packet in hand at a time, and Kill deregisters the service.
 */
#include "service_objects/net_server.h"

#include "service_objects/object_log.h"
#include "transport/wire_constants.h"

namespace service_objects {
namespace {

std::string Describe(const wirelay::PACKET& p) {
  return " ToNetName = " + p.TONETNAME + " ToThread = " + std::to_string(p.TOTHREAD) +
         " FromNetName = " + p.FROMNETNAME + " FromThread = " + std::to_string(p.FROMTHREAD) +
         " Command = " + std::to_string(p.COMMAND) +
         " DataLength = " + std::to_string(p.BINDATALEN) +
         " Options = " + std::to_string(p.OPTIONS) + " SetNumber = " + std::to_string(p.SETNUMBER) +
         " PacketNumber = " + std::to_string(p.PACKETNUMBER);
}

}  // namespace

NetServer::NetServer(EventDispatcher& dispatcher) : NetAll(dispatcher) {}

// Tells the dispatcher to forget this object, for which it reserved events.
NetServer::~NetServer() { dispatcher_.Forget(*this); }

void NetServer::ReserveEvents() {
  // Events are reserved once; a second Init reuses the same base event.
  if (INITALISED) return;
  base_event_ = dispatcher_.Reserve(*this);
  INITALISED = true;
}

void NetServer::Init(const std::string& name, std::int32_t options) {
  dispatcher_.log().InitServer();
  // The operation word is only for the log; registration below always adds kServiceStart.
  const char* operation = (options & wirelay::kServiceStart) != 0  ? "Starting"
                          : (options & wirelay::kServiceStop) != 0 ? "Stopping"
                                                                   : "*** Invalid operation";
  const char* kind = (options & wirelay::kServicePrivate) != 0 ? "private" : "non-private";
  Log(std::string(operation) + " " + kind + " Service Name = " + name +
          " Operation = " + std::to_string(options),
      "NetServer.Init", ObjectLog::kInformation);
  ReserveEvents();
  SERVICE.SERVICENAME = name;
  // Even options that carry kServiceStop are registered with kServiceStart set as well.
  SERVICE.OPTIONS = options | wirelay::kServiceStart;
  SERVICE.THREAD = dispatcher_.thread();
  SERVICE.EVENT = base_event_;
  ERROR = port_.NetSetService(wirelay::kServiceRecordSize, SERVICE);
  if (ERROR == 0) {
    SENDREPLY = false;
    RUNNINGSTATE = kIdle;
  } else {
    RUNNINGSTATE = kStopped;
    ErrorTrap("An error occurred while attempting to Start the " + name + " Service",
              "(Parent)NetServer.Init");
  }
  // Each Init resets the waiting count, dropping any reports not yet collected.
  WAITINGSTATE = 0;
}

void NetServer::Post(std::int32_t offset, bool front) const {
  dispatcher_.Post(SERVICE.EVENT + offset, front);
}

void NetServer::TakeEvent(std::int32_t event) {
  if (!INITALISED) return;
  // The event is read relative to the base, and offsets without a case are ignored.
  switch (event - SERVICE.EVENT) {
    case kPacketReady:
      // Two reports that arrive while busy give WAITINGSTATE 2 and two collect events, each of
      // which collects one packet once the service is idle.
      ++WAITINGSTATE;
      Post(kCollect, false);
      break;
    case kCollect:
      if (WAITINGSTATE == 0) {
        Log("Assert failed. ServiceName = " + SERVICE.SERVICENAME +
                " self.waitingState = " + std::to_string(WAITINGSTATE) +
                " self.runningState = " + std::to_string(RUNNINGSTATE),
            "NetServer.TakeEvent", ObjectLog::kError);
      } else if (RUNNINGSTATE != kIdle) {
        Post(kCollect, false);  // taken up after the current work
      } else {
        Collect();
      }
      break;
    case kReplyNext:
      ReplyNext();
      break;
    default:
      break;
  }
}

void NetServer::Collect() {
  RUNNINGSTATE = kBusy;
  --WAITINGSTATE;
  // The requester and its address survive the reset of PACKET; every other field is cleared before
  // the receive.
  const wirelay::NetID requester = PACKET.DIRECTRESPONSE;
  const std::string from_ip = PACKET.FROMIP;
  PACKET = wirelay::PACKET{};
  PACKET.DIRECTRESPONSE = requester;
  PACKET.FROMIP = from_ip;
  PACKET.SERVICENAME = SERVICE.SERVICENAME;
  ERROR = port_.NetReceive(wirelay::kPacketRecordSize, PACKET);
  if (ERROR != 0) {
    ErrorTrap("An error occurred while attempting to receive a Packet for the " +
                  SERVICE.SERVICENAME + " service",
              "(parent)NetServer.TakeEvent");
    RUNNINGSTATE = kIdle;
    return;
  }
  Log("Received Packet for (and from) ServiceName = " + SERVICE.SERVICENAME +
          " FromNetName = " + PACKET.FROMNETNAME + Describe(PACKET),
      "NetServer.TakeEvent", ObjectLog::kInformation);
  SENDREPLY = false;
  // Process sees PACKET as received; to answer, it sets SENDREPLY and may rewrite PACKET.
  Process();
  if (SENDREPLY) {
    PACKET.OPTIONS |= wirelay::kNetResponse;
    // Posted to the front, so the reply runs ahead of queued collects, which keep reposting while
    // RUNNINGSTATE stays busy.
    Post(kReplyNext, true);
    SENDREPLY = false;  // busy until the reply sequence ends
  } else {
    RUNNINGSTATE = kIdle;
    // Nothing is posted here, since a collect event is already queued for each waiting packet.
    if (WAITINGSTATE > 0)
      Log(" Ignored Posting event + 1", "NetServer.TakeEvent", ObjectLog::kInformation);
  }
}

std::int32_t NetServer::SendPacket() {
  if ((PACKET.OPTIONS & kRetiredSend) != 0) return port_.NetSend();
  return port_.NetASend(wirelay::kPacketRecordSize, PACKET);
}

void NetServer::ReplyNext() {
  // MultiPacketReply runs first, so the data and ordered-set flags it sets decide whether more
  // packets follow.
  MultiPacketReply();
  PACKET.OPTIONS |= wirelay::kNetResponse;
  PACKET.SERVICENAME = SERVICE.SERVICENAME;
  PACKET.PACKETNUMBER = NEXTPACKETNUMBER;
  PACKET.SETNUMBER = NEXTSETNUMBER;
  Log("Sending Reply. ServiceName = " + SERVICE.SERVICENAME + Describe(PACKET),
      "NetServer.TakeEvent", ObjectLog::kInformation);
  // Another event is needed only for an ordered set whose current packet is not marked last; a
  // single unordered reply ends after one send.
  bool more =
      (PACKET.OPTIONS & wirelay::kOrderedSet) != 0 && (PACKET.OPTIONS & wirelay::kLastOfSet) == 0;
  if (PACKET.BINDATALEN > static_cast<std::int32_t>(wirelay::kMaxBinData)) {
    ERROR = -4;
    ErrorTrap("Trying to send too much data in self.packet.binData and self.packet.binDataLen",
              "NetServer.TakeEvent");
    more = false;  // the sequence ends here; the server goes on serving
  } else {
    ERROR = SendPacket();
  }
  if (more) {
    ++NEXTPACKETNUMBER;
    Post(kReplyNext, true);
  } else {
    ++NEXTSETNUMBER;
    NEXTPACKETNUMBER = 0;
    RUNNINGSTATE = kIdle;
  }
  // An oversize packet was already reported above, so -4 is skipped here to avoid a second report.
  if (ERROR != 0 && ERROR != -4) {
    ErrorTrap("An error occurred while attempting to send the reply packet. Service = " +
                  SERVICE.SERVICENAME + ".",
              "(parent)NetServer.TakeEvent");
  }
}

void NetServer::Kill() {
  if (!INITALISED) return;
  Log("ServiceName = " + SERVICE.SERVICENAME, "NetServer.Kill", ObjectLog::kInformation);
  // The options are replaced rather than ORed, so only the stop flag goes out.
  SERVICE.OPTIONS = wirelay::kServiceStop;
  ERROR = port_.NetSetService(wirelay::kServiceRecordSize, SERVICE);
  // The state becomes stopped even when deregistration fails.
  RUNNINGSTATE = kStopped;
  if (ERROR != 0) {
    ErrorTrap("An error occurred while attempting to Stop the " + SERVICE.SERVICENAME + " Service",
              "(Parent)NetServer.Kill");
  }
}

std::int32_t NetServer::Announce(std::int32_t type, std::int32_t mode) {
  return port_.NetSendBroadCast(type, mode);
}

}  // namespace service_objects
