#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messenger/to_list_file.h"
#include "transport/service_record.h"

namespace messenger {

// One person the user can send to, identified by the GUID of the person's node.
struct Person {
  std::string NAME;     // display name the person's copy announces
  std::string NETNAME;  // the node's network name: where messages go
  std::uint32_t GUID1 = 0;
  std::uint32_t GUID2 = 0;
  bool ONLINE = false;  // in the messenger's server list now

  friend bool operator==(const Person&, const Person&) = default;
};

// The people behind the To list (qPeople), kept in order of name: every copy
// ever seen offering the messenger, loaded from and saved to the ToList file,
// and merged with the messenger's server list on every refresh of it.
class PeopleList {
 public:
  // Shows a message box with the program's caption.
  using Report = std::function<void(std::string_view text)>;
  // Writes a line to the messenger object's log under a routine name.
  using LogLine = std::function<void(std::string_view text, std::string_view routine)>;

  [[nodiscard]] std::size_t size() const { return people_.size(); }
  [[nodiscard]] bool empty() const { return people_.empty(); }
  [[nodiscard]] const Person& at(std::size_t row) const { return people_.at(row); }
  [[nodiscard]] const std::vector<Person>& entries() const { return people_; }

  [[nodiscard]] std::optional<std::size_t> FindByGuid(std::uint32_t guid1,
                                                      std::uint32_t guid2) const;
  // Names compare without trailing blanks; with several of one name, the first.
  [[nodiscard]] std::optional<std::size_t> FindByName(std::string_view name) const;
  [[nodiscard]] std::optional<std::size_t> FindByNetName(std::string_view net_name) const;
  // The person a message was written to: by the name it was addressed to,
  // the net name telling apart people of one name; by the net name alone
  // when nobody has that name any more.
  [[nodiscard]] std::optional<std::size_t> FindRecipient(std::string_view name,
                                                         std::string_view net_name) const;

  // Fills the list from the file in name order; records of GUID 0:0 are
  // skipped. Online flags of known people are kept.
  void Load(ToListFile& file, const Report& report);
  // Marks everyone offline, then brings in each server. True when an entry
  // was added or renamed: the list then needs saving.
  bool Merge(const std::vector<wirelay::ServerRecord>& servers);
  // Rewrites the file from the list.
  void Save(ToListFile& file, const Report& report, const LogLine& log) const;
  // Takes the entry of `row` out; false when there is none.
  bool Remove(std::size_t row);

 private:
  void Sort();

  std::vector<Person> people_;
};

}  // namespace messenger
