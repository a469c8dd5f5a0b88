#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/record_layout.h"
#include "platform/record_store_error.h"

struct sqlite3;

namespace platform {

// A place in one key's order. `record` is empty at the start or end of the
// key; `first` keeps reading within one value of the key's first component.
struct StorePosition {
  std::size_t key = 0;
  std::optional<FieldValue> first;
  enum class At { Start, End, Record } at = At::Start;
  std::vector<FieldValue> values;  // the key components of the record
  std::int64_t rowid = 0;
};

// A keyed record store: one file of fixed records with one memo, read in the
// order of any of its keys. It lives in one SQLite database per file: a table
// with a column per field, an index per key. Equal key values keep insertion
// order because every index ends in the rowid, and a new record's rowid is
// above every other in the file. Every write is one transaction unless a
// WriteBatch groups several.
class RecordStore {
 public:
  explicit RecordStore(FileLayout layout);
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // Creates a missing file empty; refuses, untouched, a file of another
  // structure version or of another layout.
  StoreError Open(const std::filesystem::path& file);
  void Close();
  [[nodiscard]] bool IsOpen() const { return db_ != nullptr; }
  [[nodiscard]] const FileLayout& Layout() const { return layout_; }

  // The inserted record becomes the current one.
  StoreError Insert(const Row& row);
  // The first record, in key order, whose key components equal the probe's;
  // when there is none, no record is current.
  StoreError Fetch(std::size_t key, const Row& probe, Row& out);
  StoreError UpdateCurrent(const Row& row);
  StoreError DeleteCurrent();

  void SetToStart(std::size_t key, std::optional<FieldValue> first = std::nullopt);
  void SetToEnd(std::size_t key, std::optional<FieldValue> first = std::nullopt);
  // Read on from the position in key order, or back; NotFound past the end.
  StoreError Next(Row& out);
  StoreError Previous(Row& out);

  StoreError Count(std::size_t key, std::int64_t& count,
                   const std::optional<FieldValue>& first = std::nullopt);

  // One record of a page, with its place in the key: restoring that place
  // makes the record current again, for an update or a delete.
  struct PageEntry {
    Row row;
    StorePosition position;
  };
  // Up to `count` records of `key` in key order, `skip` records from the
  // start, or with `from_end` ending `skip` records before the end, so a
  // page near either end is found without walking the whole key.
  StoreError ReadPage(std::size_t key, const std::optional<FieldValue>& first, std::int64_t skip,
                      std::size_t count, bool from_end, std::vector<PageEntry>& out);
  // How many records of `key` come before the first one whose leading key
  // components are equal to or follow `values`.
  StoreError CountBefore(std::size_t key, const std::optional<FieldValue>& first,
                         const std::vector<FieldValue>& values, std::int64_t& count);

  [[nodiscard]] StorePosition SavePosition() const { return position_; }
  void RestorePosition(const StorePosition& position);

  // Groups writes into one transaction; rolled back unless committed.
  class WriteBatch {
   public:
    explicit WriteBatch(RecordStore& store);
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;
    [[nodiscard]] const StoreError& Started() const { return started_; }
    StoreError Commit();

   private:
    RecordStore& store_;
    StoreError started_;
    bool open_ = false;
  };

 private:
  StoreError Exec(const std::string& sql);
  StoreError ErrorOf(int rc, const std::string& what) const;
  StoreError CheckRow(const Row& row) const;
  StoreError CreateSchema();
  StoreError Step(bool forward, Row& out);
  StoreError CountWhere(const std::string& where, std::size_t key,
                        const std::vector<FieldValue>& binds, std::int64_t& count);
  StoreError ReadOne(const std::string& sql, const std::vector<FieldValue>& binds, Row& out,
                     std::int64_t& rowid);
  [[nodiscard]] std::vector<FieldValue> KeyValues(std::size_t key, const Row& row) const;
  [[nodiscard]] std::string Columns() const;
  [[nodiscard]] std::string KeyFilter(std::size_t key, bool has_first) const;
  [[nodiscard]] std::string KeyOrder(std::size_t key, bool forward) const;

  FileLayout layout_;
  sqlite3* db_ = nullptr;
  std::optional<std::int64_t> current_;
  StorePosition position_;
};

}  // namespace platform
