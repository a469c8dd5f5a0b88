#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "messenger/control_target.h"
#include "platform/event_queue.h"
#include "service_objects/event_dispatcher.h"
#include "service_objects/net_close_apps.h"

namespace messenger {

// One remote close-down command from the control line: a sender object of
// its own, on an event queue of its own, so its private registration of the
// service never meets the copy's own close-down server. It is started when
// made and stopped when it goes; its error reports are kept for the reply.
class RemoteCloseDown {
 public:
  RemoteCloseDown(wirelay::TransportPort& port, service_objects::ObjectLog& log);
  ~RemoteCloseDown();
  RemoteCloseDown(const RemoteCloseDown&) = delete;
  RemoteCloseDown& operator=(const RemoteCloseDown&) = delete;

  [[nodiscard]] std::vector<ControlTarget::RemoteCopy> Copies() const;
  // An empty `to`: every copy listed.
  ControlTarget::RemoteResult Warn(const std::vector<std::string>& to, std::string_view text);
  ControlTarget::RemoteResult ShutDown(const std::vector<std::string>& to);

 private:
  ControlTarget::RemoteResult Outcome(const std::vector<std::string>& to);

  // Events of the sender are not needed within one command; they wait here
  // and go with it.
  platform::EventQueue queue_;
  std::vector<std::string> errors_;
  service_objects::EventDispatcher dispatcher_;
  service_objects::NetCloseApps sender_;
};

}  // namespace messenger
