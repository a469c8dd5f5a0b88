#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/record_store.h"

namespace messenger {

using platform::StoreCode;
using platform::StoreError;

// One data file in the data folder, read and written as records of its own
// type. `Format` gives the file's record type, its key names, its layout and
// the conversion of a record to the store's fields and back.
template <class Format>
class DataFile {
 public:
  using Record = typename Format::Record;
  using Key = typename Format::Key;

  DataFile() : store_(Format::Layout()) {}

  static std::filesystem::path PathIn(const std::filesystem::path& folder) {
    return folder / (Format::Layout().name + ".db");
  }
  StoreError Open(const std::filesystem::path& folder) { return store_.Open(PathIn(folder)); }
  void Close() { store_.Close(); }
  [[nodiscard]] bool IsOpen() const { return store_.IsOpen(); }

  StoreError Insert(const Record& record) { return store_.Insert(Format::ToRow(record)); }
  // `probe` carries the key's component values; the other fields are ignored.
  StoreError Fetch(Key key, const Record& probe, Record& out) {
    return Read(store_.Fetch(Index(key), Format::ToRow(probe), row_), out);
  }
  StoreError UpdateCurrent(const Record& record) {
    return store_.UpdateCurrent(Format::ToRow(record));
  }
  StoreError DeleteCurrent() { return store_.DeleteCurrent(); }

  // `first` keeps reading within one value of the key's first component.
  void SetToStart(Key key, std::optional<std::int64_t> first = std::nullopt) {
    store_.SetToStart(Index(key), Component(first));
  }
  void SetToEnd(Key key, std::optional<std::int64_t> first = std::nullopt) {
    store_.SetToEnd(Index(key), Component(first));
  }
  StoreError Next(Record& out) { return Read(store_.Next(row_), out); }
  StoreError Previous(Record& out) { return Read(store_.Previous(row_), out); }

  StoreError Count(Key key, std::int64_t& count, std::optional<std::int64_t> first = std::nullopt) {
    return store_.Count(Index(key), count, Component(first));
  }

  // A record of a page, with its place in the key: restoring the place
  // makes the record current again.
  struct Entry {
    Record record;
    platform::StorePosition position;
  };
  // Up to `count` records of `key` in key order, `skip` from the start, or
  // with `from_end` ending `skip` before the end.
  StoreError ReadPage(Key key, std::optional<std::int64_t> first, std::int64_t skip,
                      std::size_t count, bool from_end, std::vector<Entry>& out) {
    out.clear();
    StoreError e = store_.ReadPage(Index(key), Component(first), skip, count, from_end, page_);
    for (auto& read : page_) out.push_back({Format::FromRow(read.row), std::move(read.position)});
    page_.clear();
    return e;
  }
  // How many records of `key` come before the first whose leading
  // `components` key values are equal to or follow the probe's.
  StoreError CountBefore(Key key, std::optional<std::int64_t> first, const Record& probe,
                         std::size_t components, std::int64_t& count) {
    const platform::Row row = Format::ToRow(probe);
    const auto& parts = Format::Layout().keys[Index(key)].parts;
    std::vector<platform::FieldValue> values;
    for (std::size_t i = 0; i < components && i < parts.size(); ++i) {
      values.push_back(row.fields[parts[i].field]);
    }
    return store_.CountBefore(Index(key), Component(first), values, count);
  }

  [[nodiscard]] platform::StorePosition SavePosition() const { return store_.SavePosition(); }
  void RestorePosition(const platform::StorePosition& position) {
    store_.RestorePosition(position);
  }

  platform::RecordStore& Store() { return store_; }

 private:
  static std::size_t Index(Key key) { return static_cast<std::size_t>(key); }
  static std::optional<platform::FieldValue> Component(std::optional<std::int64_t> first) {
    if (!first) return std::nullopt;
    return platform::FieldValue(*first);
  }
  StoreError Read(StoreError error, Record& out) {
    if (error.ok()) out = Format::FromRow(row_);
    return error;
  }

  platform::RecordStore store_;
  platform::Row row_;
  std::vector<platform::RecordStore::PageEntry> page_;
};

}  // namespace messenger
