// The wire format of requests and replies: any bytes go through whole, in
// pieces of any size, and anything malformed or too big is refused with a
// reason.
#include "control/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using control::EncodeFrame;
using control::FrameReader;
using State = FrameReader::State;

// Field lists with empty fields, NUL and 0xFF bytes, separators inside a field, or no fields at
// all are encoded and fed back in 1-byte, 3-byte and whole-frame pieces. The reader must report
// kNeedMore until the last piece arrives and then give back the same fields.
TEST(ControlFrame, FieldsComeBackWholeHoweverTheBytesArrive) {
  const std::vector<std::vector<std::string>> cases = {
      {"people"},
      {"send", "Ann Lee", "a:b,c\n|d"},
      {"send", "", std::string("\0\xff", 2)},
      {},
  };
  for (const auto& fields : cases) {
    const std::string frame = EncodeFrame(fields);
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, frame.size()}) {
      FrameReader reader(control::kMaxRequestBytes);
      for (std::size_t at = 0; at < frame.size(); at += piece) {
        ASSERT_EQ(reader.state(), State::kNeedMore) << frame;
        reader.Feed(std::string_view(frame).substr(at, piece));
      }
      ASSERT_EQ(reader.state(), State::kComplete) << frame << " " << reader.error();
      EXPECT_EQ(reader.fields(), fields) << frame;
    }
  }
}

TEST(ControlFrame, MalformedFramesAreRefusedWithAReason) {
  struct Case {
    std::string bytes;
    std::string reason;
  };
  // As the cases show, a frame is a decimal length, ':', that many bytes and ','. The bytes are
  // the fields, each framed the same way, so {"x"} becomes "4:1:x,,". Here '05:' has a leading
  // zero, '9:6:people,,x' has an extra byte after a complete frame, and '5:9:ab,,' has an inner
  // length larger than the body.
  const std::vector<Case> cases = {
      {"GET / HTTP/1.0\r\n", "does not begin with a length"},
      {"-5:", "does not begin with a length"},
      {":", "a length is missing"},
      {"05:", "begins with 0"},
      {"6:people;", "does not end with ','"},
      {"9:6:people,,x", "bytes follow the end"},
      {"8:6:people,", "field does not end with ','"},
      {"7:people,,", "field has no length"},
      {"5:9:ab,,", "field is wrong"},
      {"5:x:ab,,", "field is wrong"},
  };
  for (const auto& c : cases) {
    FrameReader reader(control::kMaxRequestBytes);
    EXPECT_EQ(reader.Feed(c.bytes), State::kError) << c.bytes;
    EXPECT_NE(reader.error().find(c.reason), std::string::npos)
        << c.bytes << ": " << reader.error();
    EXPECT_TRUE(reader.fields().empty());
  }
}

TEST(ControlFrame, TruncatedFrameWaitsForMore) {
  const std::string frame = EncodeFrame({"send", "Ann", "hello"});
  // Every proper prefix, including the empty one, must leave the reader waiting rather than
  // failing.
  for (std::size_t size = 0; size < frame.size(); ++size) {
    FrameReader reader(control::kMaxRequestBytes);
    EXPECT_EQ(reader.Feed(std::string_view(frame).substr(0, size)), State::kNeedMore) << size;
  }
}

TEST(ControlFrame, OversizedFrameIsRefusedFromItsLengthAlone) {
  FrameReader reader(100);
  // "10" could still begin a length of at most 100, so more is needed; the next digit makes 101,
  // over the limit, and the reader fails without waiting for ':'.
  EXPECT_EQ(reader.Feed("10"), State::kNeedMore);
  EXPECT_EQ(reader.Feed("1"), State::kError);
  EXPECT_NE(reader.error().find("longer than 100 bytes"), std::string::npos) << reader.error();
  // A length with no end in digits is refused before it can overflow.
  FrameReader endless(control::kMaxReplyBytes);
  // Forty nines go past any length the limit allows long before the digits end.
  EXPECT_EQ(endless.Feed(std::string(40, '9')), State::kError);

  FrameReader exact(4);
  // The limit is inclusive: a body of exactly 4 bytes passes.
  EXPECT_EQ(exact.Feed("4:1:x,,"), State::kComplete);
}

TEST(ControlFrame, BytesAfterACompleteFrameAreAnError) {
  FrameReader reader(control::kMaxRequestBytes);
  ASSERT_EQ(reader.Feed(EncodeFrame({"quit"})), State::kComplete);
  // A reader holds one frame; anything fed after that frame is complete is an error.
  EXPECT_EQ(reader.Feed("x"), State::kError);
}

}  // namespace
