// Feeds arbitrary messenger packets to the messenger service, as a hostile
// copy on the network could: any command, any claimed length, any bytes.
// Everything it stores, shows or answers must stay inside what was sent.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>

#include "messenger/main_window_logic.h"
#include "messenger/this_messenger.h"
#include "support/fake_network.h"
#include "support/fake_view.h"
#include "support/object_thread.h"
#include "support/recorded_notices.h"

namespace {

struct Copy {
  Copy()
      : folder(std::filesystem::path("/dev/shm") /
               ("bt-messenger-fuzz-" + std::to_string(::getpid()))),
        node(network.AddNode()),
        thread(node),
        settings((std::filesystem::create_directories(folder), folder / "settings.ini")) {
    messages.Open(folder);
    to_list.Open(folder);
    program.NameDescription = "pc1 desk";
    logic = std::make_unique<messenger::MainWindowLogic>(messenger::MainWindowLogic::Parts{
        view, messages, to_list, settings, program, thread.dispatcher(), notices, clock, {}});
    logic->Open();
    logic->StartMessenger();
  }
  ~Copy() { std::filesystem::remove_all(folder); }

  // Keeps the file small, so a long run measures the code, not the disk.
  void Tidy() {
    std::int64_t count = 0;
    if (!messages.Count(messenger::MessagesKey::IDKey, count).ok() || count < 64) return;
    platform::RecordStore::WriteBatch batch(messages.Store());
    messenger::MessageRecord record;
    messages.SetToStart(messenger::MessagesKey::IDKey);
    while (messages.Next(record).ok()) messages.DeleteCurrent();
    batch.Commit();
    view.boxes.clear();
    view.sounds.clear();
  }

  std::filesystem::path folder;
  testing_support::FakeNetwork network;
  testing_support::FakeNode& node;
  testing_support::PumpedThread thread;
  messenger::MessagesFile messages;
  messenger::ToListFile to_list;
  messenger::Settings settings;
  messenger::ProgramState program;
  testing_support::StillClock clock;
  testing_support::FakeView view;
  testing_support::RecordedNotices notices;
  std::unique_ptr<messenger::MainWindowLogic> logic;
};

}  // namespace

// The first byte picks the command, the next four the claimed length's
// offset from the true one; the rest is the payload.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Copy copy;
  if (size < 5 || size > 16384 + 5) return 0;
  static constexpr std::int32_t kCommands[] = {1, 2, 5, 1, 1, 2, 0, 7};
  std::int32_t offset = 0;
  std::memcpy(&offset, data + 1, sizeof offset);
  messenger::ThisMessenger& object = copy.logic->messenger();
  object.PACKET = {};
  object.PACKET.COMMAND = kCommands[data[0] % 8];
  object.PACKET.BINDATA.assign(reinterpret_cast<const char*>(data + 5), size - 5);
  // Mostly the true length or near it; sometimes anything.
  const auto length = static_cast<std::int64_t>(size - 5);
  object.PACKET.BINDATALEN = (data[0] & 0x80) != 0 ? offset
                                                   : static_cast<std::int32_t>(length + offset % 4);
  object.PACKET.TONETNAME = "pc1";
  object.PACKET.FROMNETNAME = "pc2";
  object.Process();
  copy.Tidy();
  return 0;
}
