// The node identity: GUID1/GUID2 name a user account on a machine, RUNID
// counts its runs, and the Description is what peers show for it.
#include <thread>

#include "transport/byte_order.h"
#include "transport/text_8bit.h"
#include "transport/transport.h"
#include "transport/wire_constants.h"

namespace wirelay {
namespace {

constexpr std::string_view kStartRoutine = "DLLStartUp";
constexpr std::string_view kGuidValue = "GUID";
constexpr std::string_view kRunIdValue = "RUNID";
constexpr std::string_view kDescriptionValue = "Description";

// Writes each value with PutI32 at offsets 0, 4, 8 and so on into a vector sized up front. {guid1,
// guid2} gives 8 bytes, the exact size EstablishIdentity demands when it reads GUID back.
std::vector<std::uint8_t> LittleEndian(std::initializer_list<std::int32_t> values) {
  std::vector<std::uint8_t> bytes(values.size() * 4);
  std::size_t at = 0;
  for (std::int32_t v : values) {
    PutI32(bytes, at, v);
    at += 4;
  }
  return bytes;
}

// Each byte becomes two upper-case hex digits, high nibble first, so {0x1A, 0x05} gives "1A05".
// Used only to show binary values in the write-failure log line.
std::string HexText(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0f];
  }
  return text;
}

}  // namespace

// Reads one value of the store, writing the line a failed read deserves.
template <class Read>
auto Transport::ReadValue(std::string_view name, Read read)
    -> std::optional<decltype(read(std::string_view()).value)> {
  platform::KeyValueStore& store = *environment_.identity_store;
  // The callback chooses binary or string reading. Its result must carry status, error and value,
  // and the optional this returns takes the type of value.
  const auto result = read(name);
  using Status = platform::KeyValueStore::ReadStatus;
  // Only a missing key and a failed read are logged. Any status other than Found still yields
  // nullopt below, logged or not.
  if (result.status == Status::KeyMissing) {
    log_.Error("Reg_OpenKey",
               "Registry Entry not found. loc:ret = 2. Returning hkey = 0 trying to open = " +
                   store.Location());
  } else if (result.status == Status::Failed) {
    log_.Error("Reg_GetValue", "Error returned from RegGetValue = " +
                                   std::to_string(result.error) + " HKEY = " + store.Location() +
                                   " value = " + std::string(name));
  }
  if (result.status != Status::Found) return std::nullopt;
  return result.value;
}

std::optional<std::vector<std::uint8_t>> Transport::ReadBinaryValue(std::string_view name) {
  return ReadValue(name, [this](std::string_view n) { return environment_.identity_store->ReadBinary(n); });
}

std::optional<std::string> Transport::ReadStringValue(std::string_view name) {
  return ReadValue(name, [this](std::string_view n) { return environment_.identity_store->ReadString(n); });
}

bool Transport::WriteBinaryValue(std::string_view name, const std::vector<std::uint8_t>& value) {
  platform::KeyValueStore& store = *environment_.identity_store;
  // The store reports failure as a nonzero error number. The caller gets only the success flag;
  // the number itself goes only to the log.
  const int error = store.WriteBinary(name, value);
  if (error != 0) {
    log_.Error("Reg_SetValue", "Error returned from RegSetValueEx.Error = " +
                                   std::to_string(error) + "p_HKey = " + store.Location() +
                                   "p_Entry = " + std::string(name) + "p_Value = " +
                                   HexText(value));
  }
  return error == 0;
}

bool Transport::WriteStringValue(std::string_view name, std::string_view value) {
  platform::KeyValueStore& store = *environment_.identity_store;
  const int error = store.WriteString(name, value);
  if (error != 0) {
    log_.Error("Reg_SetValue", "Error returned from RegSetValueEx.Error = " +
                                   std::to_string(error) + "p_HKey = " + store.Location() +
                                   "p_Entry = " + std::string(name) + "p_Value = " +
                                   std::string(value));
  }
  return error == 0;
}

// Owner, "owner at organization", the organization alone, or a placeholder.
std::string Transport::ComposeDescription() const {
  // Both parts are trimmed with ClipBlanks first, so a name made only of blanks counts as absent.
  const std::string owner = std::string(ClipBlanks(environment_.owner_name));
  const std::string organization = std::string(ClipBlanks(environment_.organization));
  std::string description;
  if (!owner.empty()) {
    // For example, owner "Owner" and organization "Org" give "Owner at Org"; an owner alone is
    // used as it is.
    description = organization.empty() ? owner : owner + " at " + organization;
  } else {
    description = organization;
  }
  // Reached when both parts are blank. The placeholder keeps the stored description non-empty, so
  // later starts read it back instead of composing it again.
  if (ClipBlanks(description).empty()) description = "<no description>";
  // Cut to kMaxNameLen, the same limit applied to a description read from the store.
  return FitText(description, kMaxNameLen);
}

void Transport::EstablishIdentity() {
  std::int32_t guid1 = 0;
  std::int32_t guid2 = 0;
  const auto stored_guid = ReadBinaryValue(kGuidValue);
  // A stored GUID of any length other than 8 bytes, or an unreadable one, is treated as absent and
  // replaced by a new one.
  if (stored_guid && stored_guid->size() == 8) {
    guid1 = GetI32(*stored_guid, 0);
    guid2 = GetI32(*stored_guid, 4);
  } else {
    log_.Detail(kStartRoutine, [] {
      return std::string(
          "Having to create a new GUID for this machine. This GUID will be stored in the "
          "registry.");
    });
    const LocalStamp now = environment_.clock->Now();
    // Packs the days since 1 January 2000, counting that day as 1, with the seconds since
    // midnight. On day 72690 at 01:00:00 this gives 4 * 100000 + 3600 = 403600.
    guid1 = (now.day_number - kDayNumberOf2000_01_01 + 1) * 100000 + now.SecondsSinceMidnight();
    std::this_thread::yield();
    guid2 = static_cast<std::int32_t>(environment_.random());
    const std::vector<std::uint8_t> bytes = LittleEndian({guid1, guid2});
    WriteBinaryValue(kGuidValue, bytes);
    // Reads the value back and compares it byte for byte, which catches a write that reported
    // success but stored something else. Such a failure is only logged, and the new GUID is still
    // used in memory.
    if (ReadBinaryValue(kGuidValue) != bytes) {
      log_.Error(kStartRoutine, "Error. Could not store GUID in the registry.");
    } else {
      log_.Detail(kStartRoutine, [] { return std::string("GUID stored in Registry."); });
    }
  }

  std::string description;
  // A stored description is cut to kMaxNameLen. An empty or unreadable one is composed again and
  // written back; the result of that write is not checked.
  if (auto stored = ReadStringValue(kDescriptionValue)) {
    description = FitText(*stored, kMaxNameLen);
  }
  if (description.empty()) {
    description = ComposeDescription();
    WriteStringValue(kDescriptionValue, description);
  }

  std::int32_t run_id = 0;
  if (const auto stored = ReadBinaryValue(kRunIdValue); stored && stored->size() == 4) {
    run_id = GetI32(*stored, 0);
  }
  // Increments through unsigned arithmetic, so 2147483647 wraps to -2147483648 without signed
  // overflow. A missing or wrongly sized RUNID starts from 0 and becomes 1.
  run_id = static_cast<std::int32_t>(static_cast<std::uint32_t>(run_id) + 1);
  const std::vector<std::uint8_t> run_bytes = LittleEndian({run_id});
  WriteBinaryValue(kRunIdValue, run_bytes);
  // Unlike the GUID, a RUNID that cannot be read back fails the load. load_failed_ then makes
  // every later NetSetService return -31.
  if (ReadBinaryValue(kRunIdValue) != run_bytes) {
    if (environment_.message_box) {
      environment_.message_box("Wirelay loading error",
                               "Could not write to the registry. Wirelay will not be able to load");
    }
    load_failed_ = true;
  }

  // All identity fields and default ports are set inside one locked block, so other threads see
  // them change together.
  Locked lock(*this);
  guid1_ = guid1;
  guid2_ = guid2;
  run_id_ = run_id;
  settings_.description = description;
  settings_.dg_port = kDefaultDgPort;
  settings_.s_port = kDefaultSPort;
}

}  // namespace wirelay
