#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "messenger/data_file.h"
#include "platform/record_layout.h"

namespace messenger {

// One message this copy sent or received. Texts are UTF-8.
struct MessageRecord {
  std::int32_t GUID1 = 0;  // of the node that composed the message
  std::int32_t GUID2 = 0;
  std::int32_t MESSAGEID = 0;
  std::uint8_t SENT = 0;
  std::uint8_t SENTNOTCONFIRMED = 0;  // the outgoing queue
  std::uint8_t RECEIVED = 0;
  std::uint8_t RECEIVEDNOTREAD = 0;  // unread
  std::string TONETNAME;
  std::string TOFIELD;
  std::string FROMFIELD;
  std::int32_t SENTDATE = 0;
  std::int32_t SENTTIME = 0;
  std::string TEXT;  // the memo

  friend bool operator==(const MessageRecord&, const MessageRecord&) = default;
};

enum class MessagesKey : std::size_t {
  IDKey,
  SentKey,
  SentNotConfirmedKey,
  DISPLAYSENTNOTCONFIRMED,
  ReceivedNotReadKey,
  DISPLAYRECEIVENOTREAD,
  ReceivedKey,
  DateKey,
};

struct MessagesFormat {
  using Record = MessageRecord;
  using Key = MessagesKey;
  static constexpr int kVersion = 11;
  static constexpr std::size_t kTextLimit = 10000;

  static const platform::FileLayout& Layout();
  static platform::Row ToRow(const MessageRecord& record);
  static MessageRecord FromRow(const platform::Row& row);
};

using MessagesFile = DataFile<MessagesFormat>;

}  // namespace messenger
