/*
 * Sends close-down warnings and commands to other copies through a sender that runs on its own
 * dispatcher and queue. Dispatcher errors are collected and handed out with the next result. An
 * empty target list means every copy the sender knows about at that moment.
 */
#include "messenger/remote_close_down.h"

#include "messenger/program_constants.h"
#include "transport/service_record.h"
#include "transport/text_8bit.h"
#include "transport/wire_constants.h"

namespace messenger {

// The sender is built on the dispatcher, so the dispatcher must be constructed first.
RemoteCloseDown::RemoteCloseDown(wirelay::TransportPort& port, service_objects::ObjectLog& log)
    : dispatcher_(queue_, port, log,
                  [this](std::string_view, std::string_view text) { errors_.emplace_back(text); }),
      sender_(dispatcher_) {
  sender_.Init(std::string(kCloseDownService), wirelay::kServiceStart);
}

RemoteCloseDown::~RemoteCloseDown() {
  sender_.Kill();
  // The subscription the sender leaves behind would outlive its queue.
  wirelay::SERVICE subscription = sender_.SERVICE;
  subscription.OPTIONS = wirelay::kServiceStop;
  dispatcher_.port().NetNotify(wirelay::kServiceRecordSize, subscription);
}

std::vector<ControlTarget::RemoteCopy> RemoteCloseDown::Copies() const {
  std::vector<ControlTarget::RemoteCopy> copies;
  // SERVERS is dereferenced, so the sender must hold a list. Each entry's texts lose their
  // trailing blanks.
  for (const wirelay::ServerRecord& server : *sender_.SERVERS) {
    copies.push_back({std::string(wirelay::ClipBlanks(server.DESCRIPTION)),
                      std::string(wirelay::ClipBlanks(server.NETNAME)),
                      std::string(wirelay::ClipBlanks(server.IPSTR))});
  }
  return copies;
}

// Moving the errors out and then clearing leaves errors_ empty for the next call. With no targets,
// sent_to lists the net names of the copies known now.
ControlTarget::RemoteResult RemoteCloseDown::Outcome(const std::vector<std::string>& to) {
  ControlTarget::RemoteResult result{true, {}, std::move(errors_)};
  errors_.clear();
  if (!to.empty()) {
    result.sent_to = to;
  } else {
    for (const auto& copy : Copies()) result.sent_to.push_back(copy.net_name);
  }
  return result;
}

ControlTarget::RemoteResult RemoteCloseDown::Warn(const std::vector<std::string>& to,
                                                  std::string_view text) {
  if (to.empty()) {
    sender_.WarnAll(text);
  } else {
    sender_.WarnSelected(to, text);
  }
  return Outcome(to);
}

ControlTarget::RemoteResult RemoteCloseDown::ShutDown(const std::vector<std::string>& to) {
  if (to.empty()) {
    sender_.ShutDownAll();
  } else {
    sender_.ShutDownSelected(to);
  }
  return Outcome(to);
}

}  // namespace messenger
