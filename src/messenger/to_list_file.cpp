/*
 * Describes the ToList data file for DataFile: four fields with no memo and three keys, and
 * converts records to rows and back.
 */
#include "messenger/to_list_file.h"

#include "messenger/record_fields.h"

namespace messenger {
namespace {

// These indices must follow the order of the fields in MakeLayout; TextAt and IntegerAt read by
// them.
enum Field : std::size_t { kName, kNetName, kGuid1, kGuid2 };
// The same width is used for the layout fields and for FixedText in ToRow, so stored names fit
// their fields.
constexpr std::size_t kNameWidth = 80;

platform::FileLayout MakeLayout() {
  using platform::KeyDef;
  // No memo. Keys in the order of ToListKey; records without a GUID or a
  // network name still belong to those two keys.
  return {"ToList",
          ToListFormat::kVersion,
          {TextField("TOL:NAME", kNameWidth), TextField("TOL:NETNAME", kNameWidth),
           IntegerField("TOL:GUID1"), IntegerField("TOL:GUID2")},
          "",
          0,
          {KeyDef{"TOL:NameKey", {{kName, false}}, false, true},
           KeyDef{"TOL:GuidKey", {{kGuid1, false}, {kGuid2, false}}, false, false},
           KeyDef{"TOL:NetNameKey", {{kNetName, false}}, false, false}}};
}

}  // namespace

const platform::FileLayout& ToListFormat::Layout() {
  // Built on the first call only; the initialisation of a function-local static is thread-safe in
  // C++11 and later.
  static const platform::FileLayout layout = MakeLayout();
  return layout;
}

platform::Row ToListFormat::ToRow(const ToListRecord& r) {
  return {{FixedText(r.NAME, kNameWidth), FixedText(r.NETNAME, kNameWidth), std::int64_t{r.GUID1},
           std::int64_t{r.GUID2}},
          {}};
}

ToListRecord ToListFormat::FromRow(const platform::Row& row) {
  // ToRow widens each 32-bit id into 64 bits, so the cast back loses nothing; for example
  // 4294967295 round-trips unchanged.
  return {TextAt(row, kName), TextAt(row, kNetName),
          static_cast<std::uint32_t>(IntegerAt(row, kGuid1)),
          static_cast<std::uint32_t>(IntegerAt(row, kGuid2))};
}

}  // namespace messenger
