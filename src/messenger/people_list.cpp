/*
 * Keeps the To list's people in memory in case-insensitive name order, matched by node GUID. Load
 * fills the list from the ToList file. Merge folds in each refresh of the server list and reports
 * whether anything changed. Save replaces every record of the file inside one write batch. Lookups
 * are linear scans that return the first matching row, and rows shift whenever a sort runs.
 */
#include "messenger/people_list.h"

#include <algorithm>

#include "transport/text_8bit.h"

namespace messenger {
namespace {

// Trailing blanks are ignored, so "Sales" and "Sales  " count as the same text.
bool SameText(std::string_view a, std::string_view b) {
  return wirelay::ClipBlanks(a) == wirelay::ClipBlanks(b);
}

std::string RecordAccessFailed(const StoreError& error) {
  return "Record access failed with error = " + std::to_string(error.number()) + " " + error.text;
}

}  // namespace

std::optional<std::size_t> PeopleList::FindByGuid(std::uint32_t guid1, std::uint32_t guid2) const {
  for (std::size_t i = 0; i < people_.size(); ++i) {
    if (people_[i].GUID1 == guid1 && people_[i].GUID2 == guid2) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> PeopleList::FindByName(std::string_view name) const {
  for (std::size_t i = 0; i < people_.size(); ++i) {
    if (SameText(people_[i].NAME, name)) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> PeopleList::FindByNetName(std::string_view net_name) const {
  for (std::size_t i = 0; i < people_.size(); ++i) {
    if (SameText(people_[i].NETNAME, net_name)) return i;
  }
  return std::nullopt;
}

// With two people named Sales on nodes A and B, ("Sales", "B") gives the second, ("Sales", "C")
// gives the first Sales, and ("Audit", "B") falls back to whoever has net name B.
std::optional<std::size_t> PeopleList::FindRecipient(std::string_view name,
                                                     std::string_view net_name) const {
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < people_.size(); ++i) {
    if (!SameText(people_[i].NAME, name)) continue;
    if (SameText(people_[i].NETNAME, net_name)) return i;
    if (!first) first = i;
  }
  return first ? first : FindByNetName(net_name);
}

// Reads by the name key until NotFound ends the walk. Any other error is reported and stops the
// load before sorting. A GUID already in the list takes the file's names, and a new nonzero one is
// appended as offline.
void PeopleList::Load(ToListFile& file, const Report& report) {
  file.SetToStart(ToListKey::NameKey);
  ToListRecord record;
  for (;;) {
    const StoreError read = file.Next(record);
    if (read.code == StoreCode::NotFound) break;
    if (!read.ok()) {
      report(RecordAccessFailed(read));
      return;  // left unsorted, as far as it got
    }
    if (const auto row = FindByGuid(record.GUID1, record.GUID2)) {
      Person& person = people_[*row];
      if (!SameText(person.NAME, record.NAME) || !SameText(person.NETNAME, record.NETNAME)) {
        person.NAME = record.NAME;
        person.NETNAME = record.NETNAME;
      }
    } else if (record.GUID1 != 0 || record.GUID2 != 0) {
      people_.push_back({record.NAME, record.NETNAME, record.GUID1, record.GUID2, false});
    }
  }
  Sort();
}

bool PeopleList::Merge(const std::vector<wirelay::ServerRecord>& servers) {
  for (Person& person : people_) person.ONLINE = false;
  bool changed = false;
  for (const wirelay::ServerRecord& server : servers) {
    // The server's signed ids are cast to the unsigned form the list stores, so a negative id
    // still matches its entry.
    const auto guid1 = static_cast<std::uint32_t>(server.NETID.GUID1);
    const auto guid2 = static_cast<std::uint32_t>(server.NETID.GUID2);
    const std::string name(wirelay::ClipBlanks(server.DESCRIPTION));
    const std::string net_name(wirelay::ClipBlanks(server.NETNAME));
    if (const auto row = FindByGuid(guid1, guid2)) {
      Person& person = people_[*row];
      if (!SameText(person.NAME, name) || !SameText(person.NETNAME, net_name)) {
        person.NAME = name;
        person.NETNAME = net_name;
        changed = true;
      }
      person.ONLINE = true;
    } else {
      people_.push_back({name, net_name, guid1, guid2, true});
      changed = true;
    }
  }
  // Sorting only after a change keeps rows steady when a refresh altered nothing but online flags.
  if (changed) Sort();
  return changed;
}

void PeopleList::Save(ToListFile& file, const Report& report, const LogLine& log) const {
  // One transaction: a crash halfway leaves the old list, never an empty one.
  platform::RecordStore::WriteBatch batch(file.Store());
  ToListRecord record;
  for (;;) {
    // Each pass deletes the first record by the name key and starts over, until Next reports
    // NotFound and the file is empty.
    file.SetToStart(ToListKey::NameKey);
    const StoreError read = file.Next(record);
    if (read.code == StoreCode::NotFound) break;
    if (!read.ok() || !file.DeleteCurrent().ok()) {
      report("Error deleting Addresses in the Data file");
      return;
    }
  }
  for (const Person& person : people_) {
    // A blank net name is only logged; the person is still written.
    if (wirelay::ClipBlanks(person.NETNAME).empty()) {
      log("Warning. Got a NetName shorter than 1 char. NetName = " + person.NETNAME +
              " Name = " + person.NAME,
          "Messenger");
    }
    if (!file.Insert({person.NAME, person.NETNAME, person.GUID1, person.GUID2}).ok()) {
      report("Error writing Addresses to Data file");
      return;
    }
  }
  if (!batch.Commit().ok()) report("Error writing Addresses to Data file");
}

bool PeopleList::Remove(std::size_t row) {
  if (row >= people_.size()) return false;
  people_.erase(people_.begin() + static_cast<std::ptrdiff_t>(row));
  return true;
}

void PeopleList::Sort() {
  // Names compare lower-cased. The stable sort keeps people of one name in their existing order.
  std::stable_sort(people_.begin(), people_.end(), [](const Person& a, const Person& b) {
    return wirelay::LowerCase(a.NAME) < wirelay::LowerCase(b.NAME);
  });
}

}  // namespace messenger
