/*
 * Encodes a list of fields as nested netstrings and decodes them as bytes arrive. EncodeFrame
 * wraps each field's netstring inside one outer netstring. FrameReader::Feed reads the outer
 * length digit by digit, collects that many body bytes, and needs the closing ',' as the last byte
 * it is given. Finish then splits the body into fields, and any mistake moves the reader to kError
 * for good.
 */
#include "control/frame.h"

#include <algorithm>

namespace control {
namespace {

void AppendNetstring(std::string& out, std::string_view bytes) {
  // "send" becomes "4:send,".
  out += std::to_string(bytes.size());
  out += ':';
  out += bytes;
  out += ',';
}

// Length digits: no sign, no leading zero (one spelling per length), no
// value beyond `limit`.
bool ParseLength(std::string_view digits, std::size_t limit, std::size_t& length,
                 std::string& error) {
  if (digits.empty()) {
    error = "a length is missing";
    return false;
  }
  if (digits.size() > 1 && digits.front() == '0') {
    error = "a length begins with 0";
    return false;
  }
  length = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') {
      error = "a length holds something other than digits";
      return false;
    }
    length = length * 10 + static_cast<std::size_t>(c - '0');
    // Checked after every digit, so a length beyond limit fails at the digit that crosses it.
    if (length > limit) {
      error = "it is longer than " + std::to_string(limit) + " bytes";
      return false;
    }
  }
  return true;
}

}  // namespace

std::string EncodeFrame(const std::vector<std::string>& fields) {
  std::string body;
  for (const auto& field : fields) AppendNetstring(body, field);
  std::string frame;
  // {"people"} gives body "6:people," and frame "9:6:people,,".
  AppendNetstring(frame, body);
  return frame;
}

FrameReader::State FrameReader::Feed(std::string_view bytes) {
  if (state_ == State::kError) return state_;
  if (state_ == State::kComplete) {
    return bytes.empty() ? state_ : Fail("bytes follow the end of the frame");
  }
  while (!bytes.empty()) {
    if (!length_done_) {
      const char c = bytes.front();
      bytes.remove_prefix(1);
      if (c != ':') {
        if (c < '0' || c > '9') return Fail("it does not begin with a length and ':'");
        length_digits_ += c;
        std::size_t ignored = 0;
        std::string error;
        // Each digit is checked as it arrives, so a too-long length is refused before its body is
        // awaited.
        if (!ParseLength(length_digits_, limit_, ignored, error)) return Fail(error);
        continue;
      }
      std::string error;
      if (!ParseLength(length_digits_, limit_, length_, error)) return Fail(error);
      length_done_ = true;
      body_.reserve(length_);
      continue;
    }
    if (body_.size() < length_) {
      const std::size_t take = std::min(length_ - body_.size(), bytes.size());
      body_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      continue;
    }
    // The byte right after the body must be the closing ','.
    if (bytes.front() != ',') return Fail("it does not end with ','");
    bytes.remove_prefix(1);
    if (!bytes.empty()) return Fail("bytes follow the end of the frame");
    return Finish();
  }
  return state_;
}

FrameReader::State FrameReader::Finish() {
  std::string_view rest = body_;
  std::vector<std::string> fields;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return Fail("a field has no length and ':'");
    std::size_t length = 0;
    std::string error;
    // A field may claim no more than the bytes left after its colon.
    if (!ParseLength(rest.substr(0, colon), rest.size() - colon - 1, length, error)) {
      return Fail("a field is wrong: " + error);
    }
    rest.remove_prefix(colon + 1);
    // length >= rest.size() leaves no room for the ',', so that case is refused before
    // rest[length] is read.
    if (length >= rest.size() || rest[length] != ',') {
      return Fail("a field does not end with ',' where its length says");
    }
    fields.emplace_back(rest.substr(0, length));
    rest.remove_prefix(length + 1);
  }
  fields_ = std::move(fields);
  // The body is released once its fields are kept.
  body_.clear();
  state_ = State::kComplete;
  return state_;
}

FrameReader::State FrameReader::Fail(std::string error) {
  error_ = std::move(error);
  state_ = State::kError;
  return state_;
}

}  // namespace control
