#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "messenger/message_header.h"
#include "messenger/people_list.h"
#include "service_objects/net_client.h"

namespace messenger {

class MainWindowLogic;

// The messenger service every copy offers and uses: sends the user's
// messages, stores and acknowledges the ones that arrive, confirms the sent
// ones when their acknowledgement comes back, and keeps the people list in
// step with the copies that offer the service.
class ThisMessenger final : public service_objects::NetClient {
 public:
  ThisMessenger(service_objects::EventDispatcher& dispatcher, MainWindowLogic& window);

  // Stores `text` for `person` as sent and unconfirmed, and sends it when the
  // person is online; otherwise it waits for SendQueuedMessages.
  void Send(const Person& person, std::string_view text);
  void Process() override;
  void ServersChanged() override;
  // Sends again every unconfirmed message whose recipient is online now.
  void SendQueuedMessages();
  void ErrorTrap(const std::string& text, std::string_view routine) override;

  // The header last built or decoded.
  MessageHeader HEADER;

 private:
  void ProcessMessage();
  void ProcessAcknowledgement();
  void ProcessContactCard();
  void CheckVersion();
  // Puts a message for `to_net_name` into PACKET.
  void PreparePacket(const std::string& to_net_name, std::string_view text_bytes,
                     std::string_view name_bytes);
  // The net name under which `person`'s node is online now, if it is. A net
  // name is no identity: copies on machines of one host name share it, and
  // the transport tells them apart by letters given in the order they were
  // heard, so after a restart a name may belong to someone else.
  [[nodiscard]] std::optional<std::string> ServerOf(const Person& person) const;

  MainWindowLogic& window_;
};

}  // namespace messenger
