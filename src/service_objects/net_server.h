#pragma once

#include <cstdint>
#include <string>

#include "service_objects/net_all.h"

namespace service_objects {

// Packet option an object may set: send with the retired operation, which
// always fails.
inline constexpr std::int32_t kRetiredSend = 0x2000;

// Offers one named service on the thread that owns it: collects each packet
// for the service, hands it to Process and, when asked, answers with a reply
// of one packet or a whole sequence. Everything is driven by events posted to
// the owning thread, whose dispatcher hands the object's own to TakeEvent.
class NetServer : public NetAll {
 public:
  // Event offsets from the base event.
  static constexpr std::int32_t kPacketReady = 0;
  static constexpr std::int32_t kCollect = 1;
  static constexpr std::int32_t kReplyNext = 2;
  static constexpr std::int32_t kServersChanged = 3;
  static constexpr std::int32_t kEventsPerObject = 5;

  enum RunningState : std::int32_t { kStopped = 0, kIdle = 1, kBusy = 2 };

  // The object lives on the dispatcher's thread, which routes its events here.
  explicit NetServer(EventDispatcher& dispatcher);
  ~NetServer() override;

  wirelay::PACKET PACKET;    // the one packet buffer: received, sent and replied
  wirelay::SERVICE SERVICE;  // the registered service
  bool SENDREPLY = false;    // set by Process to ask for a reply
  std::int32_t NEXTPACKETNUMBER = 0;
  std::int32_t NEXTSETNUMBER = 0;
  std::int32_t WAITINGSTATE = 0;  // packets reported and not yet collected
  bool INITALISED = false;
  std::int32_t RUNNINGSTATE = kStopped;

  void Init(const std::string& name, std::int32_t options);
  // The dispatcher hands the object's own events here; others are ignored.
  virtual void TakeEvent(std::int32_t event);
  virtual void Kill();

  // Called once for each received packet, with it in PACKET.
  virtual void Process() {}
  // Called before each reply packet is sent, to fill PACKET.
  virtual void MultiPacketReply() {}
  virtual void ReserveEvents();
  virtual std::int32_t Announce(std::int32_t type, std::int32_t mode);

 protected:
  [[nodiscard]] std::string ServiceNameForReports() const override { return SERVICE.SERVICENAME; }
  void Post(std::int32_t offset, bool front) const;
  // Sends PACKET as it stands, by the retired operation when asked to.
  std::int32_t SendPacket();

 private:
  void Collect();
  void ReplyNext();

  std::int32_t base_event_ = 0;  // reserved with the dispatcher
};

}  // namespace service_objects
