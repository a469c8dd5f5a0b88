#include <gtest/gtest.h>

#include "transport/text_8bit.h"

namespace wirelay {
namespace {

TEST(Text8Bit, EveryByteRoundTripsThroughUtf8) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(WireFromUtf8(Utf8FromWire(all)), all);
}

TEST(Text8Bit, ConvertsTheCharactersOfTheWindowsSet) {
  struct Case {
    const char* utf8;
    const char* wire;
  };
  const Case cases[] = {
      {"abc", "abc"},
      {"\xE2\x82\xAC", "\x80"},        // euro sign
      {"M\xC3\xBCller", "M\xFCller"},  // u with diaeresis
      {"\xC5\xA0", "\x8A"},            // S with caron
      {"\xE2\x80\x9C"
       "x"
       "\xE2\x80\x9D",
       "\x93x\x94"},  // curly quotes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WireFromUtf8(c.utf8), c.wire) << c.utf8;
    EXPECT_EQ(Utf8FromWire(c.wire), c.utf8) << c.utf8;
  }
}

// Service lists: a blank after a comma belongs to the next name; empty
// pieces are no names.
TEST(Text8Bit, SplitsAtCommasKeepingBlanks) {
  struct Case {
    const char* text;
    std::vector<std::string_view> pieces;
  };
  const Case cases[] = {
      {"", {}},
      {"Chat", {"Chat"}},
      {"Chat, Files", {"Chat", " Files"}},
      {",,Chat,,Files,", {"Chat", "Files"}},
      {",", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommas(c.text), c.pieces) << c.text;
}

TEST(Text8Bit, UnrepresentableAndMalformedInputBecomesQuestionMarks) {
  EXPECT_EQ(WireFromUtf8("\xE4\xB8\xAD"), "?");        // a CJK character
  EXPECT_EQ(WireFromUtf8("\xF0\x9F\x98\x80!"), "?!");  // an emoji
  EXPECT_EQ(WireFromUtf8("a\xFF"
                         "b"),
            "a?b");                        // not UTF-8 at all
  EXPECT_EQ(WireFromUtf8("a\xC3"), "a?");  // cut sequence at the end
}

TEST(Text8Bit, FitTextCutsToTheFieldAndClipsBlanks) {
  EXPECT_EQ(FitText("name   ", 80), "name");
  EXPECT_EQ(FitText(std::string(79, 'x') + " y", 80), std::string(79, 'x'));
  // 81 two-byte UTF-8 characters are 81 characters of the 8-bit set.
  std::string umlauts;
  for (int i = 0; i < 81; ++i) umlauts += "\xC3\xBC";
  EXPECT_EQ(WireFromUtf8(FitText(umlauts, 80)).size(), 80u);
  EXPECT_EQ(ClipBlanks("   "), "");
}

}  // namespace
}  // namespace wirelay
