/*
 * Log builds lines of the form "[NetDLL]  Name() : text", with trailing blanks clipped from both
 * parts, and hands each one to a sink callback given at construction. The on and errors-only flags
 * decide which levels get written. Detail lines are composed lazily, only under log-all. Raw lines
 * too long for kMaxLine are cut and marked.
 */
#include <gtest/gtest.h>

#include "transport/log.h"

namespace wirelay {
namespace {

struct CapturedLog {
  std::vector<std::string> lines;
  // The lambda captures this, so the lines vector it fills is the one of the object it was built
  // in; copying a CapturedLog would leave the copy's log writing into the original.
  Log log{[this](std::string_view line) { lines.emplace_back(line); }};
};

TEST(Log, WritesTheLineFormWithClippedParts) {
  CapturedLog c;
  c.log.SetLogOn(true);
  c.log.Info("NetOptions  ", "hello   ");
  ASSERT_EQ(c.lines.size(), 1u);
  EXPECT_EQ(c.lines[0], "[NetDLL]  NetOptions() : hello");
}

TEST(Log, LevelsFollowTheFlags) {
  struct Case {
    bool on, errors_only;
    int level;
    bool written;
  };
  // Logging off writes nothing; logging on writes any level; errors-only writes errors even with
  // logging off, but not information.
  const Case cases[] = {
      {false, false, Log::kError, false}, {true, false, Log::kInformation, true},
      {true, false, Log::kError, true},   {false, true, Log::kError, true},
      {false, true, Log::kInformation, false},
  };
  for (const Case& k : cases) {
    CapturedLog c;
    c.log.SetLogOn(k.on);
    c.log.SetErrorsOnly(k.errors_only);
    c.log.Write("x", "R", k.level);
    EXPECT_EQ(c.lines.size(), k.written ? 1u : 0u)
        << "on=" << k.on << " errors_only=" << k.errors_only << " level=" << k.level;
  }
}

TEST(Log, DetailLinesAreComposedOnlyWithLogAll) {
  CapturedLog c;
  c.log.SetLogOn(true);
  bool composed = false;
  // Detail takes a callable so the text is built only when it will be written; without log-all the
  // callable is never invoked.
  c.log.Detail("R", [&] {
    composed = true;
    return std::string("d");
  });
  EXPECT_FALSE(composed);
  c.log.SetLogAll(true);
  c.log.Detail("R", [&] {
    composed = true;
    return std::string("d");
  });
  EXPECT_TRUE(composed);
  EXPECT_EQ(c.lines.size(), 1u);
}

TEST(Log, LongLinesAreCutAndMarked) {
  CapturedLog c;
  // Logging is never switched on here, so Raw writes regardless of the flags. 1012 characters plus
  // " <clipped>" make 1022, the longest line passed whole, so a 1023-character line is already
  // cut.
  c.log.Raw(std::string(1500, 'a'));
  c.log.Raw(std::string(1022, 'b'));
  c.log.Raw(std::string(1023, 'c'));
  ASSERT_EQ(c.lines.size(), 3u);
  EXPECT_EQ(c.lines[0], std::string(1012, 'a') + " <clipped>");
  EXPECT_EQ(c.lines[1], std::string(1022, 'b'));
  EXPECT_EQ(c.lines[2], std::string(1012, 'c') + " <clipped>");
  for (const auto& line : c.lines) EXPECT_LE(line.size(), Log::kMaxLine);
}

}  // namespace
}  // namespace wirelay
