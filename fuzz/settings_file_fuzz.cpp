// Feeds arbitrary bytes to the program as its settings file and starts it as
// the program does: it writes its version, reads the name and switches, the
// trusted administrators and the extra hosts, takes a message number and
// remembers the first start. Whatever the file holds, every value read must
// be one the program can use, and the writes must change nothing but their
// own keys: a file the program cannot read is left as it was.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_folder.h"
#include "ini_snapshot.h"
#include "messenger/settings.h"
#include "messenger/start_up.h"
#include "messenger/trusted_administrators.h"
#include "platform/local_host.h"
#include "transport/text_8bit.h"

namespace {

using messenger::Settings;

// The keys the program reads; the ones it writes are watched as they are
// written.
const std::vector<std::string> kKeys = {"Name", "AdminRights", "TrustedAdministrators",
                                        "ExtraHosts", "NextMessageID"};

void CheckTrustedAdministrators(const Settings& settings) {
  std::vector<std::string> rejected;
  const auto trusted = messenger::ReadTrustedAdministrators(settings, &rejected);
  for (const auto& node : trusted) {
    if (messenger::ParseIdentity(messenger::IdentityText(node)) != node) __builtin_trap();
  }
  for (const auto& entry : rejected) {
    if (entry.empty() || messenger::ParseIdentity(entry)) __builtin_trap();
  }
}

void CheckExtraHosts(const Settings& settings) {
  for (const std::string& host : settings.ReadExtraHosts()) {
    if (host.empty() || host.find_first_of(", \t;") != std::string::npos) __builtin_trap();
    platform::Ipv4 address = 0;
    platform::Ipv4 again = 0;
    if (platform::ParseDottedIpv4(host, address) &&
        (!platform::ParseDottedIpv4(platform::DottedIpv4(address), again) || again != address)) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzFolder folder;
  // A settings file is a few hundred bytes; longer ones only cost time.
  if (size > 2048) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto file = folder.Fresh("settings.ini", bytes);
  const auto places =
      IniSnapshot::PlacesIn(bytes, {std::string(Settings::kSection), "Update"}, kKeys);
  const IniSnapshot before(file, places);

  Settings settings(file);
  messenger::ProgramState program;
  messenger::BeginRun(settings, program);
  if (wirelay::WireFromUtf8(program.NameDescription).size() > 80) __builtin_trap();
  CheckTrustedAdministrators(settings);
  CheckExtraHosts(settings);
  for (const char* key : {"WarningSeconds", "CloseDownSeconds"})
    (void)settings.ReadInteger(key, 45);

  const std::int32_t id = settings.TakeNextMessageId();
  if (id < 1 || id == std::numeric_limits<std::int32_t>::max()) __builtin_trap();
  (void)messenger::StartHidden(settings, 0);

  const auto written = [&](const char* key) {
    return IniSnapshot::Place{std::string(Settings::kSection), key};
  };
  const std::string after_bytes = FileBytes(file);
  if (after_bytes != bytes) {
    // The program could write: its own keys read as written, the rest as before.
    if (settings.ReadInteger("NextMessageID", 0) != id + 1 ||
        !settings.ReadFlag("WindowHideOnLoad", false) ||
        settings.ReadText("Application Version").empty()) {
      __builtin_trap();
    }
    RequireUnchanged(before, IniSnapshot(file, places),
                     {written("Application Version"), written("Setup code"),
                      written("NextMessageID"), written("WindowHideOnLoad")});
  }
  return 0;
}
