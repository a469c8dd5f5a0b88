// Feeds arbitrary bytes, in arbitrary read sizes, to the reader of control
// requests, as a local client could, and carries out what it reads. The
// first byte of each piece says how long the read is. A frame taken whole
// must be exactly the encoding of its fields: one spelling per request, and
// nothing read past its end. A request reaches the running copy only when it
// is well formed, with its texts whole, and every answer reads back on the
// client's side as it was given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/executor.h"
#include "control/frame.h"
#include "control/reply.h"

namespace {

// Records what a request asked of the running copy and answers in kind.
class RecordingTarget final : public messenger::ControlTarget {
 public:
  std::vector<Person> People() const override {
    Called(control::kPeople);
    return {{"Ann Lee", "PC2", true}, {"Bob", "PC3", false}};
  }
  SendResult SendTo(std::string_view to, std::string_view message) override {
    Called(control::kSend);
    names = {std::string(to)};
    text = message;
    return {!to.empty(), "Message on it's way...", {"Line one|line two"}};
  }
  Unread UnreadMessages() override {
    Called(control::kUnread);
    return {2, 1, "Ann Lee", "hello"};
  }
  void Quit() override { Called(control::kQuit); }
  std::vector<RemoteCopy> RemoteCopies() override {
    Called(control::kRemoteList);
    return {{"Ann Lee at Office", "PC2", "10.0.0.2"}};
  }
  RemoteResult RemoteWarn(const std::vector<std::string>& to, std::string_view warning) override {
    Called(control::kRemoteWarn);
    names = to;
    text = warning;
    return Remote(to);
  }
  RemoteResult RemoteShutdown(const std::vector<std::string>& to) override {
    Called(control::kRemoteShutdown);
    names = to;
    return Remote(to);
  }
  std::string Identity() const override {
    Called(control::kIdentity);
    return "100010:7";
  }

  mutable std::vector<std::string> calls;
  std::vector<std::string> names;
  std::string text;

 private:
  void Called(const char* command) const { calls.emplace_back(command); }
  static RemoteResult Remote(const std::vector<std::string>& to) {
    if (to.size() > 2) return {false, {}, {}};
    return {true, to,
            to.empty() ? std::vector<std::string>{"No copy|answered"} : std::vector<std::string>{}};
  }
};

// The request was well formed for the one call it made, and passed its
// texts on whole.
bool CalledAsAsked(const std::vector<std::string>& request, const RecordingTarget& target) {
  if (target.calls.empty()) return true;
  if (target.calls.size() != 1 || request.empty() || target.calls[0] != request[0]) return false;
  const std::string& command = request[0];
  const auto names_from = [&](std::size_t first) {
    return std::vector<std::string>(request.begin() + static_cast<std::ptrdiff_t>(first),
                                    request.end());
  };
  const bool blank_name = std::any_of(target.names.begin(), target.names.end(),
                                      [](const std::string& name) { return name.empty(); });
  if (command == control::kSend) {
    return request.size() == 3 && target.names == std::vector{request[1]} &&
           target.text == request[2];
  }
  if (command == control::kRemoteWarn) {
    return request.size() >= 2 && !request[1].empty() && target.text == request[1] &&
           target.names == names_from(2) && !blank_name;
  }
  if (command == control::kRemoteShutdown) return target.names == names_from(1) && !blank_name;
  return request.size() == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  control::FrameReader reader(4096);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string fed;
  std::size_t at = 0;
  while (at < size && reader.state() == control::FrameReader::State::kNeedMore) {
    const std::size_t wanted = 1 + static_cast<std::size_t>(data[at++]) % 64;
    const std::string_view piece = bytes.substr(at, std::min(wanted, size - at));
    fed += piece;
    at += piece.size();
    reader.Feed(piece);
  }
  if (reader.state() == control::FrameReader::State::kError && reader.error().empty()) {
    __builtin_trap();
  }
  if (reader.state() != control::FrameReader::State::kComplete) return 0;
  if (control::EncodeFrame(reader.fields()) != fed) __builtin_trap();

  RecordingTarget target;
  const control::Reply reply = control::Execute(reader.fields(), target);
  if (!CalledAsAsked(reader.fields(), target)) __builtin_trap();
  if (!reply.ok && reply.text.empty()) __builtin_trap();

  control::FrameReader client(control::kMaxReplyBytes);
  client.Feed(control::EncodeFrame(control::ReplyFields(reply)));
  const auto answer = client.state() == control::FrameReader::State::kComplete
                          ? control::ReplyFromFields(client.fields())
                          : std::nullopt;
  if (!answer || answer->ok != reply.ok || answer->text != reply.text) __builtin_trap();
  return 0;
}
