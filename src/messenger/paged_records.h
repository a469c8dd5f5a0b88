#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "messenger/data_file.h"

namespace messenger {

// The records of one key of a data file as a list of rows, read a page at a
// time when a row is asked for: a list over a million messages shows its
// first rows, or its last, without reading the others. Pages near the end
// are read backwards from there. The count is taken when the key is chosen
// or reloaded; rows that changed since show as they are when their page is
// read, and rows gone since read as absent.
template <class Format>
class PagedRecords {
 public:
  using File = DataFile<Format>;
  using Key = typename Format::Key;
  using Entry = typename File::Entry;

  explicit PagedRecords(File& file, std::size_t page_rows = 64, std::size_t kept_pages = 16)
      : file_(file),
        page_rows_(std::max<std::size_t>(page_rows, 1)),
        kept_pages_(std::max<std::size_t>(kept_pages, 1)) {}

  // Shows the records of `key`, within one value of its first component
  // when `first` is given, from the first row.
  StoreError Show(Key key, std::optional<std::int64_t> first = std::nullopt) {
    key_ = key;
    first_ = first;
    return Reload();
  }
  // Counts again and forgets every page read.
  StoreError Reload() {
    pages_.clear();
    used_.clear();
    std::int64_t count = 0;
    StoreError e = file_.Count(key_, count, first_);
    size_ = e.ok() ? count : 0;
    return e;
  }

  [[nodiscard]] std::int64_t size() const { return size_; }
  [[nodiscard]] Key key() const { return key_; }
  [[nodiscard]] std::optional<std::int64_t> first() const { return first_; }

  // The record of `row`; null outside the list, or when its page could not
  // be read (the error is kept in last_error()).
  const Entry* At(std::int64_t row) {
    if (row < 0 || row >= size_) return nullptr;
    const auto rows = static_cast<std::int64_t>(page_rows_);
    const std::int64_t number = row / rows;
    const std::vector<Entry>* page = Page(number);
    const auto index = static_cast<std::size_t>(row - number * rows);
    return page != nullptr && index < page->size() ? &(*page)[index] : nullptr;
  }

  // The row of the first record whose leading key values are equal to or
  // follow the probe's.
  StoreError RowOf(const typename Format::Record& probe, std::size_t components,
                   std::int64_t& row) {
    return file_.CountBefore(key_, first_, probe, components, row);
  }

  [[nodiscard]] const StoreError& last_error() const { return last_error_; }

 private:
  const std::vector<Entry>* Page(std::int64_t number) {
    if (auto found = pages_.find(number); found != pages_.end()) {
      used_.splice(used_.begin(), used_, found->second.used);
      return &found->second.entries;
    }
    const auto rows = static_cast<std::int64_t>(page_rows_);
    const std::int64_t begin = number * rows;
    const std::int64_t end = std::min(begin + rows, size_);
    std::vector<Entry> entries;
    // The nearer end is the shorter walk down the key.
    const bool from_end = begin > size_ - end;
    last_error_ = file_.ReadPage(key_, first_, from_end ? size_ - end : begin,
                                 static_cast<std::size_t>(end - begin), from_end, entries);
    if (!last_error_.ok()) return nullptr;
    if (pages_.size() >= kept_pages_) {
      pages_.erase(used_.back());
      used_.pop_back();
    }
    used_.push_front(number);
    auto [slot, inserted] = pages_.emplace(number, Kept{std::move(entries), used_.begin()});
    return &slot->second.entries;
  }

  struct Kept {
    std::vector<Entry> entries;
    std::list<std::int64_t>::iterator used;
  };

  File& file_;
  std::size_t page_rows_;
  std::size_t kept_pages_;
  Key key_{};
  std::optional<std::int64_t> first_;
  std::int64_t size_ = 0;
  std::unordered_map<std::int64_t, Kept> pages_;
  std::list<std::int64_t> used_;  // page numbers, the most recently used first
  StoreError last_error_;
};

}  // namespace messenger
