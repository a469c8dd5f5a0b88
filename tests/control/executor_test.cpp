// Requests become the calls the window's buttons make, and answers worded
// for the command line; a wrong request calls nothing.
#include "control/executor.h"

#include <gtest/gtest.h>

#include "control/fake_control_target.h"

namespace {

using control::Execute;
using testing_support::FakeControlTarget;

// Each case gets a fresh FakeControlTarget, so no call record carries over; the reply text splits
// the target's answer into lines, and the '|' in the send note becomes a line break.
TEST(ControlExecutor, CommandsCallTheTargetAndWordItsAnswer) {
  struct Case {
    std::vector<std::string> request;
    bool ok;
    std::string text;
    std::string call;
  };
  // A failed send gives back the reason without the trailing newline that successful answers
  // carry.
  const std::vector<Case> cases = {
      {{"people"}, true, "Ann Lee\tANN-PC\tyes\nBob\tBOB-PC\tno\n", "people"},
      {{"unread"}, true, "Unread messages: 2\nShown: 1\nFrom: Ann Lee\nText: Lunch?\n", "unread"},
      {{"send", "BOB-PC", "hi there"},
       true,
       "Message on it's way...\nBob is away.\nBack at 3.\n",
       "send BOB-PC hi there"},
      {{"send", "Carol", "hi"}, false, "No one called Carol is in the To list.", "send Carol hi"},
      {{"quit"}, true, "Bureau Telegraph is closing.\n", "quit"},
  };
  for (const auto& c : cases) {
    FakeControlTarget target;
    const auto reply = Execute(c.request, target);
    EXPECT_EQ(reply.ok, c.ok) << c.request[0];
    EXPECT_EQ(reply.text, c.text);
    EXPECT_EQ(target.calls, std::vector<std::string>{c.call});
  }
}

TEST(ControlExecutor, UnreadWithoutAShownMessageGivesTheCountAlone) {
  FakeControlTarget target;
  // A count of 0 and no shown sender or text: only the count line is written.
  target.unread = {0, 0, std::nullopt, std::nullopt};
  EXPECT_EQ(Execute({"unread"}, target).text, "Unread messages: 0\n");
}

TEST(ControlExecutor, WrongRequestsAreRefusedAndCallNothing) {
  struct Case {
    std::vector<std::string> request;
    std::string text;
  };
  // Command names must match in case, and argument counts are exact; an empty argument still
  // counts but is refused as blank. Every net name after a remote-warn text, and every one given
  // to remote-shutdown, must be non-empty.
  const std::vector<Case> cases = {
      {{}, "The request names no command."},
      {{"format"}, "Unknown command: format"},
      {{"People"}, "Unknown command: People"},
      {{"send", "Bob"}, "send takes a name and a text."},
      {{"send", "Bob", "a", "b"}, "send takes a name and a text."},
      {{"quit", "now"}, "quit takes no arguments."},
      {{"people", ""}, "people takes no arguments."},
      {{"remote-warn"}, "remote-warn takes a text."},
      {{"remote-warn", ""}, "remote-warn takes a text."},
      {{"remote-warn", "Save", "BOB-PC", ""}, "remote-warn: a net name is blank."},
      {{"remote-shutdown", ""}, "remote-shutdown: a net name is blank."},
      {{"remote-list", "x"}, "remote-list takes no arguments."},
      {{"identity", "x"}, "identity takes no arguments."},
  };
  for (const auto& c : cases) {
    FakeControlTarget target;
    const auto reply = Execute(c.request, target);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.text, c.text);
    // No target method ran, so all checking happens before any call.
    EXPECT_TRUE(target.calls.empty()) << c.text;
  }
}

}  // namespace
