/*
 * Declares the contact record, the indexes of the Address file's four keys, and the format that
 * DataFile uses to lay out, read and write that file.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "messenger/data_file.h"
#include "platform/record_layout.h"

namespace messenger {

// One contact of the address book. Texts are UTF-8.
struct AddressRecord {
  std::string FIRSTNAME;
  std::string LASTNAME;
  std::string COMPANY;
  std::string TELHOME;
  std::string TEL;
  std::string CELL;
  std::string FAX;
  std::string EMAIL;
  std::string WEB;
  std::string OTHER1;
  std::string OTHER2;
  // Lists treats only the value 1 as shared.
  std::uint8_t SHARED = 0;
  std::string NOTES;  // the memo

  friend bool operator==(const AddressRecord&, const AddressRecord&) = default;
};

// Each value is the index of its key in the layout's key list.
enum class AddressKey : std::size_t { FirstNameKey, LastNameKey, CompanyKey, SharedKey };

struct AddressFormat {
  using Record = AddressRecord;
  using Key = AddressKey;
  static constexpr int kVersion = 4;
  static constexpr std::size_t kNotesLimit = 255;

  static const platform::FileLayout& Layout();
  static platform::Row ToRow(const AddressRecord& record);
  static AddressRecord FromRow(const platform::Row& row);
};

using AddressFile = DataFile<AddressFormat>;

}  // namespace messenger
