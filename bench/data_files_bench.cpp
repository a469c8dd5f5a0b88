// The Messages file at one million messages: how fast messages go in, and
// how long the reads the windows make take (the goal is under 10 ms each).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "messenger/messages_file.h"

namespace {

using namespace messenger;
using Clock = std::chrono::steady_clock;

// One million rows in all: the last 5,000 are inserted one by one, and the other 990,000 go in
// batches.
constexpr std::int32_t kMessages = 1'000'000;
// 990,000 batched rows make 99 write batches of 10,000 rows each.
constexpr std::int32_t kBatch = 10'000;

// One message in 500 is unread and one in 500 unconfirmed; the rest is
// history, half sent and half received, a few hundred a day.
MessageRecord MessageNumber(std::int32_t n) {
  MessageRecord m;
  // Even numbers are sent and odd numbers received, so exactly half of the rows are each.
  const bool sent = n % 2 == 0;
  // All sent rows share one GUID1; received rows spread over 40 values, so n = 7 gets 100007.
  m.GUID1 = sent ? 100010 : 100000 + n % 40;
  m.GUID2 = 7;
  m.MESSAGEID = n;
  m.SENT = sent ? 1 : 0;
  // Only multiples of 1000 qualify, and they are all even and so sent: 1,000 unconfirmed rows in a
  // million.
  m.SENTNOTCONFIRMED = sent && n % 1000 == 0 ? 1 : 0;
  m.RECEIVED = sent ? 0 : 1;
  // n % 1000 == 1 is always odd, so these rows are always received: 1,000 unread rows, the count
  // CountUnread should report.
  m.RECEIVEDNOTREAD = !sent && n % 1000 == 1 ? 1 : 0;
  m.TONETNAME = "RECEPTION-PC";
  m.TOFIELD = "Grace Hopper";
  m.FROMFIELD = "Ada Lovelace";
  // The date moves on by one every 300 messages, and the time steps 28,000 within a day: n = 301
  // gives date 80001 and time 28001.
  m.SENTDATE = 80000 + n / 300;
  m.SENTTIME = 1 + (n % 300) * 28000;
  m.TEXT = "Message " + std::to_string(n) + ": the meeting moves to room 4 at ten.";
  return m;
}

// Built once for all the benchmarks; removed at exit.
struct Fixture {
  ~Fixture() {
    // The file is closed before its folder is removed.
    messages.Close();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  MessagesFile messages;
  // These rates are measured during the fill and reported by InsertMessages.
  double batched_per_second = 0;
  double single_per_second = 0;
};

// Function-local statics: the first caller builds and fills the fixture, and every later call
// returns the same filled file.
Fixture& Filled() {
  static Fixture fixture_of_all;
  static const bool filled = [] {
    Fixture* fixture = &fixture_of_all;
    // The process id in the folder name keeps simultaneous runs apart.
    fixture->folder = std::filesystem::temp_directory_path() /
                      ("bt-data-files-bench-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left behind.
    std::filesystem::remove_all(fixture->folder);
    std::filesystem::create_directories(fixture->folder);
    // Any failure aborts, since no benchmark can run on a partly filled file.
    if (!fixture->messages.Open(fixture->folder).ok()) std::abort();
    const std::int32_t singles = 5'000;
    const auto start = Clock::now();
    for (std::int32_t n = 0; n < kMessages - singles; n += kBatch) {
      // Each pass opens a write batch on the file's store and commits it after its inserts.
      platform::RecordStore::WriteBatch batch(fixture->messages.Store());
      // The second bound stops the last batch before the rows kept for single inserts.
      for (std::int32_t i = n; i < n + kBatch && i < kMessages - singles; ++i) {
        if (!fixture->messages.Insert(MessageNumber(i)).ok()) std::abort();
      }
      if (!batch.Commit().ok()) std::abort();
    }
    const auto middle = Clock::now();
    // As the program stores them: one transaction each.
    for (std::int32_t i = kMessages - singles; i < kMessages; ++i) {
      if (!fixture->messages.Insert(MessageNumber(i)).ok()) std::abort();
    }
    const auto end = Clock::now();
    // Rows divided by seconds, e.g. 990,000 rows in 9.9 s give 100,000 per second.
    fixture->batched_per_second =
        (kMessages - singles) / std::chrono::duration<double>(middle - start).count();
    fixture->single_per_second = singles / std::chrono::duration<double>(end - middle).count();
    return true;
  }();
  // The flag is only needed to run the fill once.
  static_cast<void>(filled);
  return fixture_of_all;
}

void InsertMessages(benchmark::State& state) {
  // The first Filled() call does the fill inside this single iteration, so the time reported in
  // seconds is the fill's.
  for (auto _ : state) benchmark::DoNotOptimize(Filled().messages.IsOpen());
  state.counters["batched_inserts_per_s"] = Filled().batched_per_second;
  state.counters["single_inserts_per_s"] = Filled().single_per_second;
  // Size of the database file in decimal megabytes.
  state.counters["file_MB"] =
      static_cast<double>(std::filesystem::file_size(MessagesFile::PathIn(Filled().folder))) / 1e6;
}

void CountUnread(benchmark::State& state) {
  MessagesFile& messages = Filled().messages;
  std::int64_t unread = 0;
  for (auto _ : state) {
    // With the fill above, the count should come to 1,000.
    if (!messages.Count(MessagesKey::ReceivedNotReadKey, unread).ok()) state.SkipWithError("count");
    benchmark::DoNotOptimize(unread);
  }
  state.counters["unread"] = static_cast<double>(unread);
}

void ReadNewestUnread(benchmark::State& state) {
  MessagesFile& messages = Filled().messages;
  MessageRecord m;
  for (auto _ : state) {
    // Positions past the last entry of the unread key, so that Previous returns the last unread
    // row in key order.
    messages.SetToEnd(MessagesKey::ReceivedNotReadKey);
    if (!messages.Previous(m).ok()) state.SkipWithError("read");
    benchmark::DoNotOptimize(m);
  }
}

// The five history views, first page of 50 rows.
void ReadHistoryPage(benchmark::State& state) {
  struct View {
    MessagesKey key;
    std::optional<std::int64_t> flag;
    const char* name;
  };
  // DenseRange(0, 4) passes the index into this table; the "all" view gives no flag value to
  // SetToStart.
  static const View kViews[] = {{MessagesKey::DateKey, std::nullopt, "all"},
                                {MessagesKey::SentKey, 1, "sent"},
                                {MessagesKey::ReceivedKey, 1, "received"},
                                {MessagesKey::DISPLAYRECEIVENOTREAD, 1, "current"},
                                {MessagesKey::DISPLAYSENTNOTCONFIRMED, 1, "queued"}};
  const View& view = kViews[state.range(0)];
  state.SetLabel(view.name);
  MessagesFile& messages = Filled().messages;
  MessageRecord m;
  for (auto _ : state) {
    // The timed part is positioning plus 50 Next calls, which is one page.
    messages.SetToStart(view.key, view.flag);
    for (int row = 0; row < 50; ++row) {
      if (!messages.Next(m).ok()) state.SkipWithError("read");
    }
    benchmark::DoNotOptimize(m);
  }
}

BENCHMARK(InsertMessages)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(CountUnread)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadNewestUnread)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadHistoryPage)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
