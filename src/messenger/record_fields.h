#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/record_layout.h"

namespace messenger {

// A text as a fixed-width field keeps it: in the 8-bit set, cut to the
// width, trailing blanks dropped (they are not significant).
platform::FieldValue FixedText(std::string_view utf8, std::size_t width);
// A memo keeps its blanks; characters the 8-bit set lacks become '?'.
std::string MemoText(std::string_view utf8);

std::int64_t IntegerAt(const platform::Row& row, std::size_t field);
std::string TextAt(const platform::Row& row, std::size_t field);

platform::FieldDef IntegerField(std::string name);
platform::FieldDef TextField(std::string name, std::size_t width);

}  // namespace messenger
