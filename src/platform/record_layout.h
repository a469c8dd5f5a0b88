#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// A field value: every integer and flag widens to 64 bits, every text is
// UTF-8 already fitted to its field and clipped of trailing blanks.
using FieldValue = std::variant<std::int64_t, std::string>;

// One record: the fixed fields in layout order, then the memo.
struct Row {
  std::vector<FieldValue> fields;
  std::string memo;
};

enum class FieldType { Integer, Text };

struct FieldDef {
  std::string name;
  FieldType type = FieldType::Integer;
  std::size_t width = 0;  // characters, texts only
};

struct KeyPart {
  std::size_t field = 0;
  bool descending = false;
};

// Text components always compare without regard to letter case. The parts of
// one key run in one direction, so a place in it is one row-value comparison.
struct KeyDef {
  std::string name;
  std::vector<KeyPart> parts;
  bool unique = false;
  bool excludes_empty = false;
};

struct FileLayout {
  std::string name;
  int version = 0;
  std::vector<FieldDef> fields;
  std::string memo_name;       // empty = the file has no memo
  std::size_t memo_limit = 0;  // characters
  std::vector<KeyDef> keys;
};

}  // namespace platform
