// Fills a data folder's Messages file with a history of COUNT messages, in
// one write batch, for measuring the program's start on a large file:
//   messages_fill DIR COUNT [OWNER]
// Half are sent by OWNER to colleagues, half received from them; one received
// message in 2,000 is unread and one sent in 20,000 still unconfirmed; texts
// run from 20 to 400 bytes; a few hundred messages a day over the years.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "messenger/messages_file.h"

namespace {

using messenger::MessageRecord;

// The colleague's index also sets the GUIDs and the PC name of the messages sent to them.
const std::vector<std::string> kColleagues = {
    "Grace Hopper",  "Alan Turing",    "Edsger Dijkstra",   "Barbara Liskov", "Ken Thompson",
    "Frances Allen", "Donald Knuth",   "Margaret Hamilton", "John Backus",    "Niklaus Wirth",
    "Radia Perlman", "Leslie Lamport", "Adele Goldberg",    "Tony Hoare",     "Karen Jones"};

// Words listed more than once, such as "the", are drawn more often.
const std::vector<std::string> kWords = {
    "the",    "meeting", "moves", "to",    "room",   "four",    "at",      "ten",
    "please", "call",    "back",  "about", "the",    "invoice", "from",    "Monday",
    "lunch",  "is",      "ready", "in",    "the",    "kitchen", "printer", "on",
    "second", "floor",   "needs", "paper", "client", "waiting", "at",      "reception",
    "can",    "you",     "send",  "me",    "report", "figures", "for",     "March",
    "thanks", "see",     "you",   "later", "parcel", "arrived", "for",     "accounts"};

// Words are added until the text reaches the drawn length and then cut to exactly that length, so
// the last word may be clipped.
std::string TextOf(std::mt19937& random) {
  const std::size_t length = std::uniform_int_distribution<std::size_t>(20, 400)(random);
  std::uniform_int_distribution<std::size_t> word(0, kWords.size() - 1);
  std::string text;
  while (text.size() < length) {
    if (!text.empty()) text += ' ';
    text += kWords[word(random)];
  }
  text.resize(length);
  // A lowercase ASCII first letter becomes a capital by subtracting 32.
  text[0] = static_cast<char>(text[0] >= 'a' && text[0] <= 'z' ? text[0] - 32 : text[0]);
  return text;
}

MessageRecord MessageNumber(std::int32_t n, const std::string& owner, std::mt19937& random) {
  MessageRecord m;
  // A coin flip chooses sent or received, so each is about half, not exactly half.
  const bool sent = std::uniform_int_distribution<int>(0, 1)(random) == 1;
  const auto colleague =
      std::uniform_int_distribution<std::size_t>(0, kColleagues.size() - 1)(random);
  // Sent rows use fixed GUIDs; a message received from colleague 3 gets 2,000,003 and 303.
  m.GUID1 = sent ? 1'000'001 : 2'000'000 + static_cast<std::int32_t>(colleague);
  m.GUID2 = sent ? 77 : 300 + static_cast<std::int32_t>(colleague);
  m.MESSAGEID = n + 1;
  m.SENT = sent ? 1 : 0;
  // n = 0, 20,000, 40,000 and so on qualify only if that row happens to be sent.
  m.SENTNOTCONFIRMED = sent && n % 20'000 == 0 ? 1 : 0;
  m.RECEIVED = sent ? 0 : 1;
  // Two n in every 2,000 qualify, and about half of those are received.
  m.RECEIVEDNOTREAD = !sent && n % 2'000 < 2 ? 1 : 0;
  // Colleague 3 is at PC-13; received rows carry no net name.
  m.TONETNAME = sent ? "PC-" + std::to_string(colleague + 10) : "";
  m.TOFIELD = sent ? kColleagues[colleague] : owner;
  m.FROMFIELD = sent ? owner : kColleagues[colleague];
  // Days counted from 28 December 1800, centiseconds after midnight plus one.
  m.SENTDATE = 78'000 + n / 300;
  // 2,880,000 centiseconds is 8:00, and each message adds 100 s: n = 299 gives 5,870,001.
  m.SENTTIME = 1 + 2'880'000 + (n % 300) * 10'000;
  m.TEXT = TextOf(random);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "Usage: messages_fill DIR COUNT [OWNER]\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // Text that is not a number parses as 0 and is rejected below.
  const long count = std::strtol(argv[2], nullptr, 10);
  const std::string owner = argc == 4 ? argv[3] : "Ada Lovelace";
  // The cap also keeps n within the int32 loop counter.
  if (count <= 0 || count > 100'000'000) {
    std::fprintf(stderr, "messages_fill: COUNT must be a positive number, not %s\n", argv[2]);
    return 2;
  }
  std::filesystem::create_directories(folder);
  messenger::MessagesFile messages;
  if (const auto error = messages.Open(folder); !error.ok()) {
    std::fprintf(stderr, "messages_fill: %s: %s\n", argv[1], error.text.c_str());
    return 1;
  }
  // The fixed seed makes equal arguments produce the same history.
  std::mt19937 random(20240611);
  // Every insert goes into this one batch; an insert failure returns before Commit.
  platform::RecordStore::WriteBatch batch(messages.Store());
  if (!batch.Started().ok()) {
    std::fprintf(stderr, "messages_fill: %s\n", batch.Started().text.c_str());
    return 1;
  }
  for (std::int32_t n = 0; n < count; ++n) {
    if (const auto error = messages.Insert(MessageNumber(n, owner, random)); !error.ok()) {
      std::fprintf(stderr, "messages_fill: message %d: %s\n", n, error.text.c_str());
      return 1;
    }
  }
  if (const auto error = batch.Commit(); !error.ok()) {
    std::fprintf(stderr, "messages_fill: %s\n", error.text.c_str());
    return 1;
  }
  messages.Close();
  std::printf("%ld messages in %s\n", count, messenger::MessagesFile::PathIn(folder).c_str());
  return 0;
}
