/*
 * Turns a StoreCode into the fixed text callers show, and StoreFailure builds a StoreError from a
 * code plus an optional detail appended after a colon, so StoreFailure(StoreCode::NotFound, "key
 * 3") gives "Record not found: key 3".
 */
#include "platform/record_store_error.h"

namespace platform {
namespace {

const char* TextOf(StoreCode code) {
  switch (code) {
    case StoreCode::Ok:
      return "No error";
    case StoreCode::NotFound:
      return "Record not found";
    case StoreCode::DuplicateKey:
      return "Creating duplicate key";
    case StoreCode::NoCurrentRecord:
      return "No current record";
    case StoreCode::BadRecord:
      return "Record does not fit the file";
    case StoreCode::NewerVersion:
      return "File was written by a newer version of the program";
    case StoreCode::OlderVersion:
      return "File has an older layout that this version cannot read";
    case StoreCode::NotOurFile:
      return "File is not a data file of this program";
    case StoreCode::Busy:
      return "File is locked by another user";
    case StoreCode::FileError:
      return "File access error";
    case StoreCode::NotOpen:
      return "File not open";
  }
  // Reached only by a value outside the listed enumerators, such as an integer cast to StoreCode.
  return "Unknown error";
}

}  // namespace

StoreError StoreFailure(StoreCode code, const std::string& detail) {
  std::string text = TextOf(code);
  // An empty detail leaves the bare text, with no trailing colon.
  if (!detail.empty()) text += ": " + detail;
  return {code, text};
}

}  // namespace platform
