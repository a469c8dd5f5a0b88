/*
 * Describes the Address file to the record store and converts contacts to and from its rows.
 * kTexts gives each text field's name and width in file order, and TextMembers gives the matching
 * record members in that same order. ToRow and FromRow walk both arrays by index, so the two must
 * stay aligned. The shared flag sits at index kShared, just past the texts. Layout builds the
 * description once and hands out that same object afterwards.
 */
#include "messenger/address_file.h"

#include <array>

#include "messenger/record_fields.h"

namespace messenger {
namespace {

struct TextColumn {
  const char* name;
  std::size_t width;
};
// The text fields in file order; ADD:SHARED follows them.
constexpr std::array<TextColumn, 11> kTexts = {{{"ADD:FIRSTNAME", 25},
                                                {"ADD:LASTNAME", 25},
                                                {"ADD:COMPANY", 25},
                                                {"ADD:TELHOME", 20},
                                                {"ADD:TEL", 20},
                                                {"ADD:CELL", 20},
                                                {"ADD:FAX", 20},
                                                {"ADD:EMAIL", 40},
                                                {"ADD:WEB", 40},
                                                {"ADD:OTHER1", 80},
                                                {"ADD:OTHER2", 80}}};
// Eleven texts put the shared flag at field index 11.
constexpr std::size_t kShared = kTexts.size();

std::array<std::string AddressRecord::*, kTexts.size()> TextMembers() {
  return {&AddressRecord::FIRSTNAME, &AddressRecord::LASTNAME, &AddressRecord::COMPANY,
          &AddressRecord::TELHOME,   &AddressRecord::TEL,      &AddressRecord::CELL,
          &AddressRecord::FAX,       &AddressRecord::EMAIL,    &AddressRecord::WEB,
          &AddressRecord::OTHER1,    &AddressRecord::OTHER2};
}

platform::FileLayout MakeLayout() {
  platform::FileLayout layout{"Address",   AddressFormat::kVersion,    {},
                              "ADD:NOTES", AddressFormat::kNotesLimit, {}};
  for (const auto& t : kTexts) layout.fields.push_back(TextField(t.name, t.width));
  layout.fields.push_back(IntegerField("ADD:SHARED"));
  // Keys in the order of AddressKey.
  const auto single = [](const char* name, std::size_t field) {
    // Each key has one part: the given field.
    return platform::KeyDef{name, {{field, false}}, false, true};
  };
  // DataFile turns an AddressKey into an index of this list, so the order here must follow that
  // enum.
  layout.keys = {single("ADD:FirstNameKey", 0), single("ADD:LastNameKey", 1),
                 single("ADD:CompanyKey", 2), single("ADD:SharedKey", kShared)};
  return layout;
}

}  // namespace

const platform::FileLayout& AddressFormat::Layout() {
  // A function-local static is built once, on the first call, even across threads.
  static const platform::FileLayout layout = MakeLayout();
  return layout;
}

platform::Row AddressFormat::ToRow(const AddressRecord& record) {
  platform::Row row;
  const auto members = TextMembers();
  for (std::size_t i = 0; i < kTexts.size(); ++i) {
    // Each text is passed through FixedText with its column's width.
    row.fields.push_back(FixedText(record.*members[i], kTexts[i].width));
  }
  // The flag is widened to the store's 64-bit integer.
  row.fields.emplace_back(std::int64_t{record.SHARED});
  row.memo = MemoText(record.NOTES);
  return row;
}

AddressRecord AddressFormat::FromRow(const platform::Row& row) {
  AddressRecord record;
  const auto members = TextMembers();
  for (std::size_t i = 0; i < kTexts.size(); ++i) record.*members[i] = TextAt(row, i);
  // Read from the same index ToRow wrote it to, and cast back to the record's byte.
  record.SHARED = static_cast<std::uint8_t>(IntegerAt(row, kShared));
  record.NOTES = row.memo;
  return record;
}

}  // namespace messenger
