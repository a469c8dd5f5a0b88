#pragma once

#include <string>
#include <vector>

#include "messenger/messages_file.h"
#include "transport/day_clock.h"

namespace testing_support {

// A few days of Ada's messages with two colleagues, numbered in the order
// they were written: sent, received, one still queued, two unread, one text
// longer than the list shows.
inline std::vector<messenger::MessageRecord> HistoryMessages() {
  struct Line {
    std::int32_t id;
    bool sent, queued, received, unread;
    unsigned day, hour, minute;
    const char* colleague;
    std::string text;
  };
  std::string long_text = "Minutes of the budget meeting\r\n";
  while (long_text.size() < 300) long_text += "Figures for March are in the shared folder. ";
  long_text += "END";
  const std::vector<Line> lines = {
      {1, true, false, false, false, 14, 9, 0, "Grace Hopper", "Agenda for Monday attached"},
      {2, false, false, true, false, 14, 9, 5, "Grace Hopper", "Thanks, got it"},
      {3, true, true, false, false, 15, 10, 0, "Alan Turing", "Is the printer fixed?"},
      {4, false, false, true, true, 15, 11, 30, "Alan Turing", "Lunch at noon?"},
      {5, false, false, true, true, 16, 8, 30, "Grace Hopper", long_text},
      {6, true, false, false, false, 16, 9, 0, "Grace Hopper", "See you at ten"},
  };
  std::vector<messenger::MessageRecord> messages;
  for (const Line& line : lines) {
    messenger::MessageRecord m;
    m.GUID1 = line.sent ? 1001 : 2002;
    m.GUID2 = line.sent ? 11 : 22;
    m.MESSAGEID = line.id;
    m.SENT = line.sent ? 1 : 0;
    m.SENTNOTCONFIRMED = line.queued ? 1 : 0;
    m.RECEIVED = line.received ? 1 : 0;
    m.RECEIVEDNOTREAD = line.unread ? 1 : 0;
    m.TONETNAME = line.sent ? "PC-" + std::to_string(line.id) : "";
    m.TOFIELD = line.sent ? line.colleague : "Ada Lovelace";
    m.FROMFIELD = line.sent ? "Ada Lovelace" : line.colleague;
    m.SENTDATE = wirelay::DayNumber(2026, 12, line.day);
    m.SENTTIME = 1 + 100 * static_cast<std::int32_t>(line.hour * 3600 + line.minute * 60);
    m.TEXT = line.text;
    messages.push_back(m);
  }
  return messages;
}

// Writes the messages above into `file`; false when one could not be stored.
inline bool FillHistory(messenger::MessagesFile& file) {
  for (const auto& m : HistoryMessages()) {
    if (!file.Insert(m).ok()) return false;
  }
  return true;
}

}  // namespace testing_support
