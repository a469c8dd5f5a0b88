#pragma once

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
  // The server of that network name, if online.
  [[nodiscard]] bool IsOnline(std::string_view net_name) const;

  MainWindowLogic& window_;
};

}  // namespace messenger
