/*
 * Helpers that turn message texts into platform row values and back, and that build field
 * definitions; integer fields get width 0.
 */
#include "messenger/record_fields.h"

#include <utility>
#include <variant>

#include "transport/text_8bit.h"

namespace messenger {

platform::FieldValue FixedText(std::string_view utf8, std::size_t width) {
  return wirelay::FitText(utf8, width);
}

// Passing the text through the 8-bit wire form and back gives the UTF-8 text the memo can hold.
std::string MemoText(std::string_view utf8) {
  return wirelay::Utf8FromWire(wirelay::WireFromUtf8(utf8));
}

std::int64_t IntegerAt(const platform::Row& row, std::size_t field) {
  return std::get<std::int64_t>(row.fields.at(field));
}

std::string TextAt(const platform::Row& row, std::size_t field) {
  return std::get<std::string>(row.fields.at(field));
}

platform::FieldDef IntegerField(std::string name) {
  return {std::move(name), platform::FieldType::Integer, 0};
}

platform::FieldDef TextField(std::string name, std::size_t width) {
  return {std::move(name), platform::FieldType::Text, width};
}

}  // namespace messenger
