#include "messenger/address_book.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace messenger {
namespace {

AddressKey KeyOf(AddressView view) {
  switch (view) {
    case AddressView::FirstName:
      return AddressKey::FirstNameKey;
    case AddressView::LastName:
      return AddressKey::LastNameKey;
    case AddressView::Company:
      return AddressKey::CompanyKey;
    case AddressView::Shared:
      return AddressKey::SharedKey;
  }
  return AddressKey::FirstNameKey;
}

// The key field of a view's order; the shared order has none.
std::string AddressRecord::*NameOf(AddressView view) {
  switch (view) {
    case AddressView::FirstName:
      return &AddressRecord::FIRSTNAME;
    case AddressView::LastName:
      return &AddressRecord::LASTNAME;
    case AddressView::Company:
      return &AddressRecord::COMPANY;
    case AddressView::Shared:
      break;
  }
  return nullptr;
}

bool Blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// The store compares names with ASCII letters folded, as here.
bool SameName(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The record as the file keeps it: cut to its fields' widths, in the file's
// character set, without trailing blanks.
AddressRecord AsStored(const AddressRecord& record) {
  return AddressFormat::FromRow(AddressFormat::ToRow(record));
}

}  // namespace

bool Lists(AddressView view, const AddressRecord& record) {
  if (view == AddressView::Shared) return record.SHARED == 1;
  return !Blank(AsStored(record).*NameOf(view));
}

StoreError AddressBook::ChooseView(AddressView view) {
  view_ = view;
  // Only the value 1 is a shared contact; the key leaves out the zeros.
  return rows_.Show(KeyOf(view),
                    view == AddressView::Shared ? std::optional<std::int64_t>(1) : std::nullopt);
}

StoreError AddressBook::Locate(std::string_view text, std::int64_t& row) {
  row = -1;
  if (!HasLocator()) return StoreFailure(StoreCode::NotFound);
  AddressRecord probe;
  probe.*NameOf(view_) = std::string(text);
  std::int64_t before = 0;
  if (StoreError e = rows_.RowOf(probe, 1, before); !e.ok()) return e;
  row = std::min(before, size() - 1);
  return {};
}

StoreError AddressBook::Add(const AddressRecord& record, std::optional<std::int64_t>& row) {
  row.reset();
  if (StoreError e = file_.Insert(record); !e.ok()) return e;
  if (StoreError e = Reload(); !e.ok()) return e;
  return NewestRowOf(record, row);
}

StoreError AddressBook::NewestRowOf(const AddressRecord& record, std::optional<std::int64_t>& row) {
  row.reset();
  // Equal keys keep the order records were added in: the newest is the last
  // of its equals, and of every shared contact.
  if (view_ == AddressView::Shared) {
    if (Lists(view_, record)) row = size() - 1;
    return {};
  }
  return RowAmongEquals(
      record, [](std::int64_t) { return true; }, row);
}

StoreError AddressBook::Change(platform::StorePosition at, AddressRecord record,
                               std::optional<std::int64_t>& row) {
  row.reset();
  file_.RestorePosition(at);
  if (StoreError e = file_.UpdateCurrent(record); !e.ok()) return e;
  if (StoreError e = Reload(); !e.ok()) return e;
  return RowAmongEquals(
      record, [number = at.rowid](std::int64_t candidate) { return candidate == number; }, row);
}

StoreError AddressBook::Delete(const platform::StorePosition& at) {
  file_.RestorePosition(at);
  if (StoreError e = file_.DeleteCurrent(); !e.ok()) return e;
  return Reload();
}

template <class Pick>
StoreError AddressBook::RowAmongEquals(const AddressRecord& record, Pick pick,
                                       std::optional<std::int64_t>& row) {
  const AddressRecord stored = AsStored(record);
  if (!Lists(view_, stored)) return {};
  std::int64_t at = 0;
  if (view_ != AddressView::Shared) {
    if (StoreError e = rows_.RowOf(stored, 1, at); !e.ok()) return e;
  }
  for (; at < size(); ++at) {
    const Entry* entry = At(at);
    if (entry == nullptr) return rows_.last_error();
    if (view_ != AddressView::Shared &&
        !SameName(entry->record.*NameOf(view_), stored.*NameOf(view_))) {
      break;
    }
    if (pick(entry->position.rowid)) row = at;
  }
  return {};
}

}  // namespace messenger
