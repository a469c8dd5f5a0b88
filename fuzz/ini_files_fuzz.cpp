// Feeds arbitrary bytes to the program's other INI files as they are read and
// written back: the node identity (its GUID, the run counter the transport
// raises at every start, the description) and Wirelay.ini's warning text of
// Remote Shutdown. Every value must read back as written, a text the window
// offers must stay the same once written again, and no write may change a
// value of another key or section.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_folder.h"
#include "ini_snapshot.h"
#include "messenger/remote_warning_text.h"
#include "messenger/utf8_characters.h"

namespace {

using messenger::RemoteWarningText;

const std::string kIdentitySection = "GUID";
const std::string kWarningSection(RemoteWarningText::kSection);
const std::string kWarningKey(RemoteWarningText::kKey);

// As the transport counts its runs: four bytes, one more than last time.
std::vector<std::uint8_t> NextRun(platform::IniKeyValueStore& identity) {
  const auto stored = identity.ReadBinary("RUNID");
  std::vector<std::uint8_t> run =
      stored.value.size() == 4 ? stored.value : std::vector<std::uint8_t>(4, 0);
  for (auto& byte : run) {
    if (++byte != 0) break;
  }
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzFolder folder;
  // An INI file of the program holds a few lines; longer ones only cost time.
  if (size > 2048) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto file = folder.Fresh(RemoteWarningText::kFileName, bytes);
  const auto places = IniSnapshot::PlacesIn(bytes, {kIdentitySection, kWarningSection},
                                            {"GUID", "RUNID", "Description", kWarningKey});

  // The identity: only the run counter changes.
  const IniSnapshot before(file, places);
  platform::IniKeyValueStore identity(file, kIdentitySection);
  const std::vector<std::uint8_t> run = NextRun(identity);
  if (identity.WriteBinary("RUNID", run) == 0) {
    if (identity.ReadBinary("RUNID").value != run) __builtin_trap();
    RequireUnchanged(before, IniSnapshot(file, places), {{kIdentitySection, "RUNID"}});
  } else if (FileBytes(file) != bytes) {
    __builtin_trap();
  }

  // The warning text: what the window shows is what it writes back.
  const IniSnapshot middle(file, places);
  RemoteWarningText warning(folder.path());
  const std::string shown = warning.Read();
  if (messenger::FirstCharacters(shown, RemoteWarningText::kLimit).size() != shown.size()) {
    __builtin_trap();
  }
  if (warning.Write(shown) == 0) {
    if (warning.Read() != shown) __builtin_trap();
    RequireUnchanged(middle, IniSnapshot(file, places), {{kWarningSection, kWarningKey}});
  }
  return 0;
}
