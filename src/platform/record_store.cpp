/*
 * Keeps the records of one FileLayout in a single SQLite table with one index per key, which Open
 * creates or checks. Reading in key order needs no open cursor: position_ holds the key, an
 * optional first-field value, and the key values and rowid of the last record read. Each Next or
 * Previous then runs a fresh query that starts just past that record. current_ names the record
 * UpdateCurrent and DeleteCurrent act on, and ErrorOf maps SQLite result codes to StoreError
 * values.
 */
#include "platform/record_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace platform {
namespace {

// Long enough for another window's write to finish, short enough to report.
constexpr int kBusyTimeoutMs = 5000;

// Doubles each embedded double quote so any layout name is a valid SQL identifier; example: a"b
// becomes "a""b".
std::string Quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), which is the number of code
// points in well-formed UTF-8; example: é is two bytes, counted once.
std::size_t CharacterCount(const std::string& utf8) {
  std::size_t n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) {
    // A failed prepare leaves the code in rc_, which callers read through Prepared before
    // stepping.
    rc_ = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  [[nodiscard]] int Prepared() const { return rc_; }
  void Bind(int index, const FieldValue& value) {
    if (const auto* n = std::get_if<std::int64_t>(&value)) {
      sqlite3_bind_int64(stmt_, index, *n);
    } else {
      const auto& text = std::get<std::string>(value);
      // SQLITE_TRANSIENT makes SQLite copy the text, so the bound string may go away before Step.
      sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
  }
  void BindAll(const std::vector<FieldValue>& values) {
    int index = 1;
    for (const auto& v : values) Bind(index++, v);
  }
  int Step() { return sqlite3_step(stmt_); }
  [[nodiscard]] std::int64_t Integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
  }
  [[nodiscard]] std::string Text(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    // Uses the byte count rather than the terminating zero, so text holding zero bytes is kept
    // whole; a NULL column reads as empty.
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_OK;
};

// The current result row of a query of Columns(): its rowid, and the record.
std::int64_t ReadRow(const Statement& s, const FileLayout& layout, Row& out) {
  // Column 0 is the rowid, so fields start at column 1 in the order Columns() lists them.
  out.fields.clear();
  int column = 1;
  for (const auto& f : layout.fields) {
    if (f.type == FieldType::Integer) {
      out.fields.emplace_back(s.Integer(column++));
    } else {
      out.fields.emplace_back(s.Text(column++));
    }
  }
  // The memo column follows the last field only when the layout has one.
  out.memo = layout.memo_name.empty() ? std::string() : s.Text(column);
  return s.Integer(0);
}

}  // namespace

RecordStore::RecordStore(FileLayout layout) : layout_(std::move(layout)) {}

RecordStore::~RecordStore() { Close(); }

void RecordStore::Close() {
  // sqlite3_close_v2 accepts a null handle, so Close may run before Open or twice; it also forgets
  // the current record and position, which belong to the closed file.
  sqlite3_close_v2(db_);
  db_ = nullptr;
  current_.reset();
  position_ = {};
}

StoreError RecordStore::ErrorOf(int rc, const std::string& what) const {
  // Takes the connection's own message when there is a connection, otherwise the generic text for
  // the code.
  const std::string detail = what + " (" + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)) + ")";
  // Extended result codes are switched on after Open, so the primary code is the low byte;
  // example: SQLITE_CONSTRAINT_UNIQUE masks to SQLITE_CONSTRAINT.
  switch (rc & 0xFF) {
    case SQLITE_CONSTRAINT:
      // Only a unique-index violation counts as a duplicate key; other constraint failures such as
      // NOT NULL are a bad record.
      if (rc == SQLITE_CONSTRAINT_UNIQUE)
        return StoreFailure(StoreCode::DuplicateKey, layout_.name);
      return StoreFailure(StoreCode::BadRecord, detail);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return StoreFailure(StoreCode::Busy, detail);
    case SQLITE_NOTADB:
      return StoreFailure(StoreCode::NotOurFile, detail);
    default:
      return StoreFailure(StoreCode::FileError, detail);
  }
}

StoreError RecordStore::Exec(const std::string& sql) {
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? StoreError{} : ErrorOf(rc, layout_.name);
}

StoreError RecordStore::Open(const std::filesystem::path& file) {
  Close();
  const int rc =
      sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    // The error is built before Close so its message can still come from the failed connection.
    StoreError error = ErrorOf(rc, file.string());
    Close();
    return error;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);

  // Look before writing anything, so a file we must refuse stays as it is.
  struct Found {
    std::int64_t version = 0;
    std::int64_t objects = 0;  // tables and indexes of any name
    std::int64_t ours = 0;     // the table of this file
  };
  auto look = [this](Found& found) -> StoreError {
    Statement v(db_, "PRAGMA user_version");
    if (v.Prepared() != SQLITE_OK) return ErrorOf(v.Prepared(), layout_.name);
    if (const int step = v.Step(); step != SQLITE_ROW) return ErrorOf(step, layout_.name);
    found.version = v.Integer(0);
    Statement t(db_, "SELECT count(*), count(name = ? OR NULL) FROM sqlite_master");
    t.Bind(1, layout_.name);
    if (const int step = t.Step(); step != SQLITE_ROW) return ErrorOf(step, layout_.name);
    found.objects = t.Integer(0);
    found.ours = t.Integer(1);
    return {};
  };
  Found found;
  StoreError error = look(found);
  // Only a file with user_version 0 and no tables or indexes counts as new, as an empty file just
  // created does; the second look re-reads what CreateSchema, or another window first, wrote.
  if (error.ok() && found.version == 0 && found.objects == 0) {
    error = CreateSchema();
    if (error.ok()) error = look(found);
  }
  if (error.ok()) {
    const std::string versions = layout_.name + " has version " + std::to_string(found.version) +
                                 ", this program reads version " + std::to_string(layout_.version);
    // Example: layout version 3 against a file of version 4 gives NewerVersion, against version 2
    // OlderVersion; version 0 or no object of this name means another kind of SQLite file.
    if (found.version > layout_.version) {
      error = StoreFailure(StoreCode::NewerVersion, versions);
    } else if (found.version == 0 || found.ours == 0) {
      error = StoreFailure(StoreCode::NotOurFile, file.string());
    } else if (found.version < layout_.version) {
      error = StoreFailure(StoreCode::OlderVersion, versions);
    }
  }
  // synchronous is a per-connection setting, so it is set on every open, not only when the schema
  // is made.
  if (error.ok()) error = Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
  // Any failure leaves the store closed, so later calls report NotOpen.
  if (!error.ok()) Close();
  return error;
}

StoreError RecordStore::CreateSchema() {
  // WAL lets several windows read while one writes.
  if (StoreError e = Exec("PRAGMA journal_mode=WAL"); !e.ok()) return e;
  // BEGIN IMMEDIATE takes the write lock at once, so two windows creating the schema together wait
  // on each other rather than fail partway.
  std::string sql = "BEGIN IMMEDIATE;";
  std::string columns;
  for (const auto& f : layout_.fields) {
    columns +=
        (columns.empty() ? "" : ", ") + Quoted(f.name) +
        (f.type == FieldType::Integer ? " INTEGER NOT NULL" : " TEXT COLLATE NOCASE NOT NULL");
  }
  if (!layout_.memo_name.empty()) columns += ", " + Quoted(layout_.memo_name) + " TEXT NOT NULL";
  // Another window may have created the file since we looked.
  sql += "CREATE TABLE IF NOT EXISTS " + Quoted(layout_.name) + "(" + columns + ");";
  for (std::size_t k = 0; k < layout_.keys.size(); ++k) {
    const KeyDef& key = layout_.keys[k];
    std::string parts;
    for (const auto& p : key.parts) {
      parts += (parts.empty() ? "" : ", ") + Quoted(layout_.fields[p.field].name) +
               (p.descending ? " DESC" : " ASC");
    }
    sql += std::string("CREATE ") + (key.unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " +
           Quoted(key.name) + " ON " + Quoted(layout_.name) + "(" + parts + ")";
    // A key that excludes empty records becomes a partial index whose WHERE is the same KeyFilter
    // text the queries use.
    if (key.excludes_empty) sql += " WHERE " + KeyFilter(k, false);
    sql += ";";
  }
  // The version is written inside the transaction, so a file either gets the whole schema with its
  // version or stays at version 0.
  sql += "PRAGMA user_version=" + std::to_string(layout_.version) + ";COMMIT;";
  StoreError e = Exec(sql);
  // ROLLBACK undoes whatever statements ran before the failing one; its own result is ignored.
  if (!e.ok()) Exec("ROLLBACK");
  return e;
}

std::string RecordStore::Columns() const {
  std::string out = "rowid";
  for (const auto& f : layout_.fields) out += ", " + Quoted(f.name);
  if (!layout_.memo_name.empty()) out += ", " + Quoted(layout_.memo_name);
  return out;
}

// The condition that keeps a record in the key: the partial index's own
// WHERE, repeated word for word in every query so the index serves it.
std::string RecordStore::KeyFilter(std::size_t key, bool has_first) const {
  const KeyDef& k = layout_.keys[key];
  std::string out;
  // A record stays in the key when any of its key fields is non-empty; example: integer part n and
  // text part t give ("n" <> 0 OR "t" <> '').
  if (k.excludes_empty) {
    for (const auto& p : k.parts) {
      const FieldDef& f = layout_.fields[p.field];
      out += (out.empty() ? "(" : " OR ") + Quoted(f.name) +
             (f.type == FieldType::Integer ? " <> 0" : " <> ''");
    }
    out += ")";
  } else {
    // Always true, so the text can be followed by AND in every case.
    out = "1";
  }
  // The first-field placeholder is bound before every other value of the query.
  if (has_first) out += " AND " + Quoted(layout_.fields[k.parts[0].field].name) + " = ?";
  return out;
}

std::string RecordStore::KeyOrder(std::size_t key, bool forward) const {
  std::string out;
  for (const auto& p : layout_.keys[key].parts) {
    out +=
        Quoted(layout_.fields[p.field].name) + ((p.descending == forward) ? " DESC, " : " ASC, ");
  }
  // The rowid breaks ties between equal key values, giving one fixed order that Step's searches
  // also follow.
  return out + (forward ? "rowid ASC" : "rowid DESC");
}

std::vector<FieldValue> RecordStore::KeyValues(std::size_t key, const Row& row) const {
  std::vector<FieldValue> values;
  for (const auto& p : layout_.keys[key].parts) values.push_back(row.fields[p.field]);
  return values;
}

StoreError RecordStore::CheckRow(const Row& row) const {
  // The row must match the layout field by field: the count, then the type of each value, then
  // each text's width in characters.
  if (row.fields.size() != layout_.fields.size()) {
    return StoreFailure(StoreCode::BadRecord, layout_.name + ": wrong number of fields");
  }
  for (std::size_t i = 0; i < row.fields.size(); ++i) {
    const FieldDef& f = layout_.fields[i];
    const auto* text = std::get_if<std::string>(&row.fields[i]);
    if ((f.type == FieldType::Text) != (text != nullptr)) {
      return StoreFailure(StoreCode::BadRecord, f.name + " has the wrong type");
    }
    if (text && CharacterCount(*text) > f.width) {
      return StoreFailure(StoreCode::BadRecord,
                          f.name + " is longer than " + std::to_string(f.width) + " characters");
    }
  }
  // A layout without a memo and with a zero limit refuses any memo text, with the no-memo message.
  if (CharacterCount(row.memo) > layout_.memo_limit) {
    return StoreFailure(
        StoreCode::BadRecord,
        (layout_.memo_name.empty() ? layout_.name + " has no memo"
                                   : layout_.memo_name + " is longer than " +
                                         std::to_string(layout_.memo_limit) + " characters"));
  }
  return {};
}

StoreError RecordStore::Insert(const Row& row) {
  if (!db_) return StoreFailure(StoreCode::NotOpen, layout_.name);
  if (StoreError e = CheckRow(row); !e.ok()) return e;
  std::string names;
  std::string marks;
  for (const auto& f : layout_.fields) {
    names += (names.empty() ? "" : ", ") + Quoted(f.name);
    marks += marks.empty() ? "?" : ", ?";
  }
  if (!layout_.memo_name.empty()) {
    names += ", " + Quoted(layout_.memo_name);
    marks += ", ?";
  }
  Statement s(db_, "INSERT INTO " + Quoted(layout_.name) + "(" + names + ") VALUES(" + marks + ")");
  if (s.Prepared() != SQLITE_OK) return ErrorOf(s.Prepared(), layout_.name);
  s.BindAll(row.fields);
  // The memo takes the placeholder after the last field.
  if (!layout_.memo_name.empty()) s.Bind(static_cast<int>(row.fields.size()) + 1, row.memo);
  if (const int rc = s.Step(); rc != SQLITE_DONE) return ErrorOf(rc, layout_.name);
  // The new record becomes current, so UpdateCurrent or DeleteCurrent right after Insert acts on
  // it; position_ is left as it was.
  current_ = sqlite3_last_insert_rowid(db_);
  return {};
}

StoreError RecordStore::ReadOne(const std::string& sql, const std::vector<FieldValue>& binds,
                                Row& out, std::int64_t& rowid) {
  Statement s(db_, sql);
  if (s.Prepared() != SQLITE_OK) return ErrorOf(s.Prepared(), layout_.name);
  s.BindAll(binds);
  const int rc = s.Step();
  // No row is NotFound, kept apart from SQLite failures so that Step can try its second search.
  if (rc == SQLITE_DONE) return StoreFailure(StoreCode::NotFound);
  if (rc != SQLITE_ROW) return ErrorOf(rc, layout_.name);
  rowid = ReadRow(s, layout_, out);
  return {};
}

StoreError RecordStore::Fetch(std::size_t key, const Row& probe, Row& out) {
  if (!db_) return StoreFailure(StoreCode::NotOpen, layout_.name);
  // The probe is checked as a whole row, so every field must be present with the right type even
  // though only the key's fields are bound.
  if (StoreError e = CheckRow(probe); !e.ok()) return e;
  std::string where = KeyFilter(key, false);
  for (const auto& p : layout_.keys[key].parts)
    where += " AND " + Quoted(layout_.fields[p.field].name) + " = ?";
  std::int64_t rowid = 0;
  // INDEXED BY makes the statement fail rather than scan when the index cannot serve it; ORDER BY
  // rowid picks the earliest of several records with equal key values.
  StoreError e =
      ReadOne("SELECT " + Columns() + " FROM " + Quoted(layout_.name) + " INDEXED BY " +
                  Quoted(layout_.keys[key].name) + " WHERE " + where + " ORDER BY rowid LIMIT 1",
              KeyValues(key, probe), out, rowid);
  if (!e.ok()) {
    // A later update or delete must not reach the record read before.
    current_.reset();
    return e;
  }
  current_ = rowid;
  // The position is set on the record found, with no first-field value, so Next and Previous
  // continue from it over the whole key.
  position_ = {key, std::nullopt, StorePosition::At::Record, KeyValues(key, out), rowid};
  return {};
}

StoreError RecordStore::UpdateCurrent(const Row& row) {
  if (!db_) return StoreFailure(StoreCode::NotOpen, layout_.name);
  if (!current_) return StoreFailure(StoreCode::NoCurrentRecord, layout_.name);
  if (StoreError e = CheckRow(row); !e.ok()) return e;
  std::string sets;
  for (const auto& f : layout_.fields) sets += (sets.empty() ? "" : ", ") + Quoted(f.name) + " = ?";
  if (!layout_.memo_name.empty()) sets += ", " + Quoted(layout_.memo_name) + " = ?";
  Statement s(db_, "UPDATE " + Quoted(layout_.name) + " SET " + sets + " WHERE rowid = ?");
  if (s.Prepared() != SQLITE_OK) return ErrorOf(s.Prepared(), layout_.name);
  s.BindAll(row.fields);
  int index = static_cast<int>(row.fields.size()) + 1;
  if (!layout_.memo_name.empty()) s.Bind(index++, row.memo);
  s.Bind(index, *current_);
  if (const int rc = s.Step(); rc != SQLITE_DONE) return ErrorOf(rc, layout_.name);
  // No change means the record current_ names no longer exists, for example one removed by another
  // window since it was read or restored.
  if (sqlite3_changes(db_) == 0) return StoreFailure(StoreCode::NoCurrentRecord, layout_.name);
  return {};
}

StoreError RecordStore::DeleteCurrent() {
  if (!db_) return StoreFailure(StoreCode::NotOpen, layout_.name);
  if (!current_) return StoreFailure(StoreCode::NoCurrentRecord, layout_.name);
  Statement s(db_, "DELETE FROM " + Quoted(layout_.name) + " WHERE rowid = ?");
  s.Bind(1, *current_);
  if (const int rc = s.Step(); rc != SQLITE_DONE) return ErrorOf(rc, layout_.name);
  const bool deleted = sqlite3_changes(db_) > 0;
  // The record stops being current even when nothing was deleted.
  current_.reset();
  return deleted ? StoreError{} : StoreFailure(StoreCode::NoCurrentRecord, layout_.name);
}

void RecordStore::SetToStart(std::size_t key, std::optional<FieldValue> first) {
  // Only the position moves; current_ stays on whatever record it named.
  position_ = {key, std::move(first), StorePosition::At::Start, {}, 0};
}

void RecordStore::SetToEnd(std::size_t key, std::optional<FieldValue> first) {
  position_ = {key, std::move(first), StorePosition::At::End, {}, 0};
}

void RecordStore::RestorePosition(const StorePosition& position) {
  position_ = position;
  // A saved position on a record makes that record current again without reading it, so the record
  // may have changed or gone since.
  if (position_.at == StorePosition::At::Record) current_ = position_.rowid;
}

StoreError RecordStore::Next(Row& out) { return Step(true, out); }
StoreError RecordStore::Previous(Row& out) { return Step(false, out); }

StoreError RecordStore::Step(bool forward, Row& out) {
  if (!db_) return StoreFailure(StoreCode::NotOpen, layout_.name);
  const StorePosition& at = position_;
  // Moving forward from the end, or back from the start, finds nothing without a query.
  if (at.at == (forward ? StorePosition::At::End : StorePosition::At::Start)) {
    return StoreFailure(StoreCode::NotFound);
  }
  const KeyDef& key = layout_.keys[at.key];
  const std::string head = "SELECT " + Columns() + " FROM " + Quoted(layout_.name) +
                           " INDEXED BY " + Quoted(key.name) + " WHERE " +
                           KeyFilter(at.key, at.first.has_value());
  std::vector<FieldValue> binds;
  if (at.first) binds.push_back(*at.first);
  std::int64_t rowid = 0;
  StoreError e;
  if (at.at != StorePosition::At::Record) {
    e = ReadOne(head + " ORDER BY " + KeyOrder(at.key, forward) + " LIMIT 1", binds, out, rowid);
  } else {
    // First the later records of equal key values, then the next key values:
    // two searches that each go straight down the index.
    std::string same;
    std::string names;
    std::string marks;
    for (const auto& p : key.parts) {
      const std::string name = Quoted(layout_.fields[p.field].name);
      same += " AND " + name + " = ?";
      names += (names.empty() ? "" : ", ") + name;
      marks += marks.empty() ? "?" : ", ?";
    }
    std::vector<FieldValue> equal = binds;
    equal.insert(equal.end(), at.values.begin(), at.values.end());
    // Binds follow their placeholders: first-field value, then the key values, then the rowid.
    equal.emplace_back(at.rowid);
    e = ReadOne(
        head + same +
            (forward ? " AND rowid > ? ORDER BY rowid ASC" : " AND rowid < ? ORDER BY rowid DESC") +
            " LIMIT 1",
        equal, out, rowid);
    if (e.code == StoreCode::NotFound) {
      // The row-value comparison follows the first part's direction, which KeyDef says all parts
      // share; example: a descending key read forward looks for smaller values with <.
      const bool greater = forward != key.parts[0].descending;
      std::vector<FieldValue> beyond = binds;
      beyond.insert(beyond.end(), at.values.begin(), at.values.end());
      // Example: parts a and b give ("a", "b") > (?, ?), a single comparison the index can seek
      // on.
      e = ReadOne(head + " AND (" + names + ") " + (greater ? ">" : "<") + " (" + marks +
                      ") ORDER BY " + KeyOrder(at.key, forward) + " LIMIT 1",
                  beyond, out, rowid);
    }
  }
  // On NotFound or failure the position stays where it was, so a repeated call starts from the
  // same place.
  if (!e.ok()) return e;
  current_ = rowid;
  position_.at = StorePosition::At::Record;
  // The values come from the record read, not from the query's binds, so the next step starts just
  // past exactly this record.
  position_.values = KeyValues(position_.key, out);
  position_.rowid = rowid;
  return {};
}

StoreError RecordStore::CountWhere(const std::string& where, std::size_t key,
                                   const std::vector<FieldValue>& binds, std::int64_t& count) {
  if (!db_) return StoreFailure(StoreCode::NotOpen, layout_.name);
  Statement s(db_, "SELECT count(*) FROM " + Quoted(layout_.name) + " INDEXED BY " +
                       Quoted(layout_.keys[key].name) + " WHERE " + where);
  if (s.Prepared() != SQLITE_OK) return ErrorOf(s.Prepared(), layout_.name);
  s.BindAll(binds);
  if (const int rc = s.Step(); rc != SQLITE_ROW) return ErrorOf(rc, layout_.name);
  count = s.Integer(0);
  return {};
}

StoreError RecordStore::Count(std::size_t key, std::int64_t& count,
                              const std::optional<FieldValue>& first) {
  std::vector<FieldValue> binds;
  if (first) binds.push_back(*first);
  return CountWhere(KeyFilter(key, first.has_value()), key, binds, count);
}

StoreError RecordStore::CountBefore(std::size_t key, const std::optional<FieldValue>& first,
                                    const std::vector<FieldValue>& values, std::int64_t& count) {
  const KeyDef& k = layout_.keys[key];
  // A leading prefix of the key's parts may be given, from one value up to all of them.
  if (values.empty() || values.size() > k.parts.size()) {
    return StoreFailure(StoreCode::BadRecord, k.name + ": wrong number of key values");
  }
  std::string names;
  std::string marks;
  for (std::size_t i = 0; i < values.size(); ++i) {
    names += (names.empty() ? "" : ", ") + Quoted(layout_.fields[k.parts[i].field].name);
    marks += marks.empty() ? "?" : ", ?";
  }
  std::vector<FieldValue> binds;
  if (first) binds.push_back(*first);
  binds.insert(binds.end(), values.begin(), values.end());
  // Counts records whose leading key values come before the given ones in forward order, which
  // with a descending first part means greater values; example: values (5) on an ascending key
  // count records whose first field is below 5.
  return CountWhere(KeyFilter(key, first.has_value()) + " AND (" + names + ") " +
                        (k.parts[0].descending ? ">" : "<") + " (" + marks + ")",
                    key, binds, count);
}

StoreError RecordStore::ReadPage(std::size_t key, const std::optional<FieldValue>& first,
                                 std::int64_t skip, std::size_t count, bool from_end,
                                 std::vector<PageEntry>& out) {
  out.clear();
  if (!db_) return StoreFailure(StoreCode::NotOpen, layout_.name);
  Statement s(db_, "SELECT " + Columns() + " FROM " + Quoted(layout_.name) + " INDEXED BY " +
                       Quoted(layout_.keys[key].name) + " WHERE " +
                       KeyFilter(key, first.has_value()) + " ORDER BY " +
                       KeyOrder(key, !from_end) + " LIMIT ? OFFSET ?");
  if (s.Prepared() != SQLITE_OK) return ErrorOf(s.Prepared(), layout_.name);
  int index = 1;
  if (first) s.Bind(index++, *first);
  s.Bind(index++, static_cast<std::int64_t>(count));
  // A negative skip is read as zero.
  s.Bind(index, std::max<std::int64_t>(skip, 0));
  int rc = SQLITE_OK;
  while ((rc = s.Step()) == SQLITE_ROW) {
    PageEntry entry;
    const std::int64_t rowid = ReadRow(s, layout_, entry.row);
    // Each entry carries a position that RestorePosition can take, to continue reading from that
    // record or to make it current.
    entry.position = {key, first, StorePosition::At::Record, KeyValues(key, entry.row), rowid};
    out.push_back(std::move(entry));
  }
  // A failure partway drops the rows already read, so the caller gets the whole page or none of
  // it.
  if (rc != SQLITE_DONE) {
    out.clear();
    return ErrorOf(rc, layout_.name);
  }
  // Reading from the end fetches the last records in reverse order; reversing puts them back in
  // forward order.
  if (from_end) std::reverse(out.begin(), out.end());
  return {};
}

RecordStore::WriteBatch::WriteBatch(RecordStore& store) : store_(store) {
  // BEGIN IMMEDIATE takes the write lock now, so writes inside the batch do not fail later for
  // want of it; waiting for the lock follows the busy timeout set in Open.
  started_ = store_.db_ ? store_.Exec("BEGIN IMMEDIATE") : StoreFailure(StoreCode::NotOpen);
  open_ = started_.ok();
}

RecordStore::WriteBatch::~WriteBatch() {
  // Rolls back a batch that was never committed, including one whose COMMIT failed, since a failed
  // Commit leaves open_ set.
  if (open_) store_.Exec("ROLLBACK");
}

StoreError RecordStore::WriteBatch::Commit() {
  // After a successful Commit a second call returns NotOpen; a batch that never started returns
  // the error that stopped it.
  if (!open_) return started_.ok() ? StoreFailure(StoreCode::NotOpen) : started_;
  StoreError e = store_.Exec("COMMIT");
  open_ = !e.ok();
  return e;
}

}  // namespace platform
