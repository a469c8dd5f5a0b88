/*
 * Holds the history window's five views and its row deletion, plus the text shaping for its list:
 * message text cut to fit a row, and stored day and time numbers turned into dates and clock
 * times. Each view pairs a key with an optional first-component value that keeps only records
 * where that component is 1.
 */
#include "messenger/history_list.h"

#include <cstdio>

namespace messenger {
namespace {

constexpr std::size_t kListTextCharacters = 255;

// UTF-8 continuation bytes have 10 as their top two bits; every other byte starts a character.
bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

}  // namespace

const std::array<HistoryView, 5>& HistoryViews() {
  static const std::array<HistoryView, 5> views = {{
      {"&All Messages", MessagesKey::DateKey, std::nullopt},
      {"All &Sent Messages", MessagesKey::SentKey, 1},
      {"&Queued Messages", MessagesKey::DISPLAYSENTNOTCONFIRMED, 1},
      {"C&urrent Messages", MessagesKey::DISPLAYRECEIVENOTREAD, 1},
      {"All &Received Messages", MessagesKey::ReceivedKey, 1},
  }};
  return views;
}

HistoryList::HistoryList(MessagesFile& file, std::size_t page_rows)
    : file_(file), rows_(file, page_rows) {}

StoreError HistoryList::ChooseView(std::size_t view) {
  // An unknown view is refused and the current one stays.
  if (view >= HistoryViews().size()) {
    return StoreFailure(StoreCode::BadRecord, "no history view " + std::to_string(view));
  }
  view_ = view;
  const HistoryView& chosen = HistoryViews()[view];
  return rows_.Show(chosen.key, chosen.first);
}

const MessageRecord* HistoryList::At(std::int64_t row) {
  const auto* entry = rows_.At(row);
  return entry != nullptr ? &entry->record : nullptr;
}

StoreError HistoryList::Delete(std::int64_t row) {
  const MessageRecord* shown = At(row);
  if (shown == nullptr) {
    StoreError read = rows_.last_error();
    rows_.Reload();
    return read.ok() ? StoreFailure(StoreCode::NotFound) : read;
  }
  // The identity key names exactly one message, wherever the rows have
  // moved since the page was read.
  MessageRecord found;
  // Must run before Reload, which may drop the page that shown points into.
  StoreError e = file_.Fetch(MessagesKey::IDKey, *shown, found);
  if (e.ok()) e = file_.DeleteCurrent();
  // The list is counted again even after a failed write; the write's error wins over the reload's.
  StoreError reread = rows_.Reload();
  return e.ok() ? reread : e;
}

std::string ListText(std::string_view text) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Breaks on the 256th character start, so at most 255 characters are kept and none is cut
    // inside its bytes.
    if (StartsCharacter(c) && characters++ == kListTextCharacters) break;
    if (c == '\n' && i > 0 && text[i - 1] == '\r') continue;  // one blank for CR LF
    out += c == '\r' || c == '\n' ? ' ' : c;
  }
  return out;
}

std::optional<std::chrono::year_month_day> CalendarDate(std::int32_t day) {
  using namespace std::chrono;
  // Day 4 is 1 January 1801; a day from a peer may be anything.
  if (day < 4 || day > 3'000'000) return std::nullopt;
  // Day 369 is 365 days past day 4, so it is 1 January 1802.
  return year_month_day(sys_days(year(1801) / January / 1) + days(day - 4));
}

std::string DayMonthYear(std::int32_t day) {
  const auto date = CalendarDate(day);
  if (!date) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%02u/%02u/%04d", static_cast<unsigned>(date->day()),
                static_cast<unsigned>(date->month()), static_cast<int>(date->year()));
  return text;
}

std::string HoursMinutes(std::int32_t time) {
  // The unit is a hundredth of a second, 6000 to a minute, with 1 at midnight; 1 + 24 × 60 × 6000
  // gives the upper bound.
  if (time < 1 || time > 8'640'001) return {};
  const std::int32_t minutes = (time - 1) / 6000;
  char text[16];
  // Time 360001 gives 60 minutes, "01:00"; the upper bound gives 1440 minutes, which wraps to
  // "00:00".
  std::snprintf(text, sizeof text, "%02d:%02d", (minutes / 60) % 24, minutes % 60);
  return text;
}

}  // namespace messenger
