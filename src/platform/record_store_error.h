#pragma once

#include <string>

namespace platform {

enum class StoreCode {
  Ok = 0,
  NotFound = 1,
  DuplicateKey = 2,
  NoCurrentRecord = 3,
  BadRecord = 4,
  NewerVersion = 5,
  OlderVersion = 6,
  NotOurFile = 7,
  Busy = 8,
  FileError = 9,
  NotOpen = 10,
};

// What a failed store operation reports: a code the callers test and a text
// they can show as it stands.
struct StoreError {
  StoreCode code = StoreCode::Ok;
  std::string text;

  [[nodiscard]] bool ok() const { return code == StoreCode::Ok; }
  [[nodiscard]] int number() const { return static_cast<int>(code); }
};

StoreError StoreFailure(StoreCode code, const std::string& detail = {});

}  // namespace platform
