#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "messenger/address_file.h"
#include "messenger/paged_records.h"

namespace messenger {

// The orders the address book lists its contacts in, in the order of its tabs.
enum class AddressView { FirstName, LastName, Company, Shared };
inline constexpr int kAddressViews = 4;

// Whether `view` lists `record`: each order leaves out the contacts whose
// key field is blank, and only shared contacts are listed as shared.
bool Lists(AddressView view, const AddressRecord& record);

// The address book's list over the Address file: one order at a time, read a
// page at a time, with its locator and the writes that keep the list in step.
// A failed write leaves the file as it was and returns the store's error,
// whose text is for the user.
class AddressBook {
 public:
  using Entry = AddressFile::Entry;

  explicit AddressBook(AddressFile& file) : file_(file), rows_(file) {}

  // Lists the contacts in that order, from the first.
  StoreError ChooseView(AddressView view);
  // Counts again, after another window may have written.
  StoreError Reload() { return rows_.Reload(); }
  [[nodiscard]] AddressView view() const { return view_; }
  [[nodiscard]] std::int64_t size() const { return rows_.size(); }
  // The contact in `row`; null outside the list or when it cannot be read.
  const Entry* At(std::int64_t row) { return rows_.At(row); }

  // The shared order has no locator: its key is a flag, not a name.
  [[nodiscard]] bool HasLocator() const { return view_ != AddressView::Shared; }
  // The row of the first contact whose key field, ignoring case, is equal to
  // or follows `text`; the last row when none does; -1 in an empty list.
  StoreError Locate(std::string_view text, std::int64_t& row);

  // Each sets `row` to the written contact's row in the order shown, or to
  // nothing when this order does not list it; the list is counted again.
  // A contact is named by its entry's place, not its row: another window's
  // writes may have moved it to another row since it was chosen.
  StoreError Add(const AddressRecord& record, std::optional<std::int64_t>& row);
  // Both are taken by value: they may come from a page of this list, which
  // the write makes it read again.
  StoreError Change(platform::StorePosition at, AddressRecord record,
                    std::optional<std::int64_t>& row);
  StoreError Delete(const platform::StorePosition& at);

  // The row of the contact added last among those whose key equals
  // `record`'s, or nothing when this order does not list it.
  StoreError NewestRowOf(const AddressRecord& record, std::optional<std::int64_t>& row);

 private:
  // The row, among the contacts whose key equals `record`'s, that `pick`
  // chooses by record number.
  template <class Pick>
  StoreError RowAmongEquals(const AddressRecord& record, Pick pick,
                            std::optional<std::int64_t>& row);

  AddressFile& file_;
  PagedRecords<AddressFormat> rows_;
  AddressView view_ = AddressView::FirstName;
};

}  // namespace messenger
