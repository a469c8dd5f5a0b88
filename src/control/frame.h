#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace control {

// Requests and replies travel as one netstring ("len:bytes,") whose bytes are
// the netstrings of their fields: a request's command word and arguments, a
// reply's status and text. Lengths say where everything ends, so texts may
// hold any byte, and a reader knows a request is too big from its first bytes.
std::string EncodeFrame(const std::vector<std::string>& fields);

// Requests carry one message text at most; replies may list many people.
inline constexpr std::size_t kMaxRequestBytes = 256 * 1024;
inline constexpr std::size_t kMaxReplyBytes = 16 * 1024 * 1024;

// Reads one frame from bytes as they arrive, in pieces of any size.
class FrameReader {
 public:
  enum class State { kNeedMore, kComplete, kError };

  // `limit` bounds the frame's declared length; a longer one is refused
  // before its bytes are waited for.
  explicit FrameReader(std::size_t limit) : limit_(limit) {}

  // Takes the next bytes. Bytes after a complete frame are an error: one
  // connection carries one frame.
  State Feed(std::string_view bytes);

  [[nodiscard]] State state() const { return state_; }
  // The frame's fields, once complete.
  [[nodiscard]] const std::vector<std::string>& fields() const { return fields_; }
  // What was wrong, once in error.
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  State Fail(std::string error);
  State Finish();

  std::size_t limit_;
  State state_ = State::kNeedMore;
  bool length_done_ = false;
  std::string length_digits_;
  std::size_t length_ = 0;
  std::string body_;
  std::vector<std::string> fields_;
  std::string error_;
};

}  // namespace control
