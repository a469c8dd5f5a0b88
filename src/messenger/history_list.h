#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "messenger/messages_file.h"
#include "messenger/paged_records.h"

namespace messenger {

// One view of the message history: a key of the Messages file, read only
// where its flag component is 1 when `first` is set.
struct HistoryView {
  std::string_view title;  // the tab's text, with its mnemonic
  MessagesKey key;
  std::optional<std::int64_t> first;
};

// The five views, in the order of the history window's tabs.
const std::array<HistoryView, 5>& HistoryViews();

// The messages of one view, newest first, read a page at a time, and the
// deletion of one of them. Rows are those counted when the view was last
// read; a message that changes meanwhile shows as it is when its page is read.
class HistoryList {
 public:
  explicit HistoryList(MessagesFile& file, std::size_t page_rows = 64);

  // Reads the view numbered as its tab, from its first row.
  StoreError ChooseView(std::size_t view);
  // Reads the chosen view again.
  StoreError Refresh() { return rows_.Reload(); }

  [[nodiscard]] std::size_t view() const { return view_; }
  [[nodiscard]] std::int64_t size() const { return rows_.size(); }
  // Null outside the list, or when its page could not be read.
  const MessageRecord* At(std::int64_t row);
  [[nodiscard]] const StoreError& last_error() const { return rows_.last_error(); }

  // Deletes the message of `row` from the file and reads the view again.
  // A message gone since the view was read deletes nothing: NotFound.
  StoreError Delete(std::int64_t row);

 private:
  MessagesFile& file_;
  PagedRecords<MessagesFormat> rows_;
  std::size_t view_ = 0;
};

// The list's Text column: the first 255 characters on one line, each line
// break shown as a blank.
std::string ListText(std::string_view text);

// A day number as a calendar date; none for a number no calendar holds.
std::optional<std::chrono::year_month_day> CalendarDate(std::int32_t day);
// "16/12/2026"; empty for no date.
std::string DayMonthYear(std::int32_t day);
// "15:04" for a time of day; empty for none.
std::string HoursMinutes(std::int32_t time);

}  // namespace messenger
