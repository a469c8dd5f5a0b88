/*
 * Declares the record of one person to send to, the order of its keys and the format traits that
 * DataFile<ToListFormat> uses to store it.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "messenger/data_file.h"
#include "platform/record_layout.h"

namespace messenger {

// One person the user can send to. Texts are UTF-8.
struct ToListRecord {
  std::string NAME;
  std::string NETNAME;
  std::uint32_t GUID1 = 0;
  std::uint32_t GUID2 = 0;

  // The defaulted comparison checks all four fields, the ids included.
  friend bool operator==(const ToListRecord&, const ToListRecord&) = default;
};

// The order must match the KeyDef entries in the layout, since a key's position there is its value
// here.
enum class ToListKey : std::size_t { NameKey, GuidKey, NetNameKey };

struct ToListFormat {
  using Record = ToListRecord;
  using Key = ToListKey;
  // Passed into the layout as the file's format version.
  static constexpr int kVersion = 5;

  static const platform::FileLayout& Layout();
  static platform::Row ToRow(const ToListRecord& record);
  static ToListRecord FromRow(const platform::Row& row);
};

using ToListFile = DataFile<ToListFormat>;

}  // namespace messenger
