// How long a message takes between two running copies: from the control call
// that sends it to its record at the receiver, and to the sender's copy being
// confirmed. Both Messages files are polled read-only, so the figures have a
// resolution of the poll interval.
//   messenger_latency SENDER-DIR RECEIVER-DIR RECEIVER-NAME [COUNT] [POLL-US]
// Both copies must be running and see each other; the receiver's folder must
// hold no other copy's messages arriving at the same time.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "control/client.h"
#include "control/socket_path.h"

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

constexpr int kWarmUp = 5;
constexpr auto kGiveUp = std::chrono::seconds(10);

// One Messages file, read-only. The program writes it in WAL mode, so these
// reads never hold up its writes; every statement is reset as soon as it is
// read, or its read transaction would keep seeing the file as it was.
class MessagesReader {
 public:
  explicit MessagesReader(const std::filesystem::path& folder) {
    const std::string file = (folder / "Messages.db").native();
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_,
                           "SELECT rowid, \"MES:SENTNOTCONFIRMED\" FROM Messages "
                           "WHERE rowid > ?1 AND \"MES:TEXT\" = ?2",
                           -1, &find_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "SELECT coalesce(max(rowid), 0) FROM Messages", -1, &last_,
                           nullptr) != SQLITE_OK) {
      error_ = file + ": " + sqlite3_errmsg(db_);
    }
  }
  ~MessagesReader() {
    sqlite3_finalize(find_);
    sqlite3_finalize(last_);
    sqlite3_close(db_);
  }
  MessagesReader(const MessagesReader&) = delete;
  MessagesReader& operator=(const MessagesReader&) = delete;

  [[nodiscard]] const std::string& Error() const { return error_; }

  std::int64_t LastRowid() {
    const std::int64_t last =
        sqlite3_step(last_) == SQLITE_ROW ? sqlite3_column_int64(last_, 0) : 0;
    sqlite3_reset(last_);
    return last;
  }

  // The SENTNOTCONFIRMED flag of the record with `text` after `after`, if
  // there is one yet.
  std::optional<int> Find(std::int64_t after, const std::string& text) {
    sqlite3_bind_int64(find_, 1, after);
    sqlite3_bind_text(find_, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    std::optional<int> flag;
    if (sqlite3_step(find_) == SQLITE_ROW) flag = sqlite3_column_int(find_, 1);
    sqlite3_reset(find_);
    return flag;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* find_ = nullptr;
  sqlite3_stmt* last_ = nullptr;
  std::string error_;
};

struct Sample {
  double call = 0;       // the control call returned
  double stored = 0;     // the receiver has the record
  double confirmed = 0;  // the sender's copy is confirmed
};

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[at];
}

void PrintRow(const char* what, const std::vector<Sample>& samples, double Sample::*field) {
  std::vector<double> values;
  for (const Sample& s : samples) values.push_back(s.*field / 1000.0);
  std::printf("%-34s %9.3f %9.3f %9.3f %9.3f\n", what, Percentile(values, 0.5),
              Percentile(values, 0.99), *std::min_element(values.begin(), values.end()),
              *std::max_element(values.begin(), values.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) {
    std::fprintf(stderr,
                 "Usage: messenger_latency SENDER-DIR RECEIVER-DIR RECEIVER-NAME [COUNT] "
                 "[POLL-US]\n");
    return 2;
  }
  const std::filesystem::path sender_dir = argv[1];
  const std::filesystem::path receiver_dir = argv[2];
  const std::string receiver = argv[3];
  const long count = argc > 4 ? std::strtol(argv[4], nullptr, 10) : 200;
  const long poll_us = argc > 5 ? std::strtol(argv[5], nullptr, 10) : 100;
  if (count <= 0 || poll_us <= 0) {
    std::fprintf(stderr, "messenger_latency: COUNT and POLL-US must be positive numbers\n");
    return 2;
  }

  MessagesReader at_sender(sender_dir);
  MessagesReader at_receiver(receiver_dir);
  for (const MessagesReader* reader : {&at_sender, &at_receiver}) {
    if (!reader->Error().empty()) {
      std::fprintf(stderr, "messenger_latency: %s\n", reader->Error().c_str());
      return 1;
    }
  }

  std::ostringstream answers;
  control::ClientOptions options;
  options.out = &answers;
  options.err = &std::cerr;
  options.fallback_folder = control::FallbackSocketFolder();
  const auto poll = std::chrono::microseconds(poll_us);
  const std::string run = std::to_string(std::chrono::system_clock::now().time_since_epoch() /
                                         std::chrono::milliseconds(1));

  std::vector<Sample> samples;
  for (long n = 0; n < count + kWarmUp; ++n) {
    // A unique text of ordinary length.
    const std::string text = "Latency probe " + run + "-" + std::to_string(n) +
                             ": the parcel for accounts is at reception, please collect it.";
    const std::int64_t sender_last = at_sender.LastRowid();
    const std::int64_t receiver_last = at_receiver.LastRowid();
    const auto start = Clock::now();
    if (control::RunControlCommand(
            {"send", "--to", receiver, "--workdir", sender_dir.native(), "--", text}, options) !=
        0) {
      std::fprintf(stderr, "messenger_latency: the send call for message %ld failed\n", n);
      return 1;
    }
    Sample sample;
    sample.call = Micros(Clock::now() - start).count();
    while (sample.stored == 0 || sample.confirmed == 0) {
      const auto now = Clock::now();
      if (now - start > kGiveUp) {
        std::fprintf(stderr, "messenger_latency: message %ld was not %s within 10 s\n", n,
                     sample.stored == 0 ? "stored at the receiver" : "confirmed");
        return 1;
      }
      if (sample.stored == 0 && at_receiver.Find(receiver_last, text)) {
        sample.stored = Micros(Clock::now() - start).count();
      }
      if (sample.confirmed == 0 && at_sender.Find(sender_last, text) == 0) {
        sample.confirmed = Micros(Clock::now() - start).count();
      }
      std::this_thread::sleep_for(poll);
    }
    // The first few open connections and warm caches; they are not counted.
    if (n >= kWarmUp) samples.push_back(sample);
  }

  std::printf("%ld messages, polled every %ld us, after %d not counted (times in ms)\n", count,
              poll_us, kWarmUp);
  std::printf("%-34s %9s %9s %9s %9s\n", "from the send call to", "median", "p99", "min", "max");
  PrintRow("the call returned", samples, &Sample::call);
  PrintRow("stored at the receiver", samples, &Sample::stored);
  PrintRow("confirmed at the sender", samples, &Sample::confirmed);
  return 0;
}
