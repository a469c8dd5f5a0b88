#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "service_objects/close_down_notices.h"
#include "service_objects/net_server.h"
#include "service_objects/node_identity.h"

namespace service_objects {

// Runs in every copy: takes warning and shutdown commands from an
// administrator's copy, shows them through the notices and, once the
// close-down notice has run its time, closes the program. Only the nodes it
// is told to trust are obeyed; with none, nobody is.
class NetAutoCloseServer : public NetServer {
 public:
  static constexpr char kDefaultWarning[] =
      "For maintainence reasons this program will teminate in the next 60 seconds. Please "
      "immediately save what you're doing and exit the program.";

  NetAutoCloseServer(EventDispatcher& dispatcher, CloseDownNotices& notices,
                     std::vector<NodeIdentity> trusted);

  std::int32_t WARNINGTIMER = 0;    // hundredths of a second the warning stays
  std::int32_t CLOSEDOWNTIMER = 0;  // hundredths of a second before the program closes
  std::string DEFAULTWARNINGMESSAGE;
  std::string DEFAULTCLOSEDOWNMESSAGE;

  // As NetServer::Init, with the default warning filled in when blank.
  void Init(const std::string& name, std::int32_t options);
  void Process() override;
  // Closes the program; the program says how.
  virtual void CloseApplication() {}

  // A shutdown command was obeyed; the program is on its way out.
  [[nodiscard]] bool ShuttingDown() const { return shutting_down_; }

 private:
  [[nodiscard]] bool Trusted(const wirelay::NetID& sender) const;
  [[nodiscard]] std::string SenderLine() const;

  CloseDownNotices& notices_;
  const std::vector<NodeIdentity> trusted_;
  bool shutting_down_ = false;
  // The close-down notice calls back when its time is up; by then this
  // object may be gone, and the call must not reach it.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace service_objects
