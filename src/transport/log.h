#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace wirelay {

// The transport's log writer. Lines go to a sink (standard error in the
// program) one at a time; the flags may change on any thread.
class Log {
 public:
  using Sink = std::function<void(std::string_view line)>;

  static constexpr int kInformation = 0;
  static constexpr int kError = 100;
  // Longest line handed to the sink, and the cut made for longer ones.
  static constexpr std::size_t kMaxLine = 1023;
  static constexpr std::size_t kClippedKeep = 1012;

  explicit Log(Sink sink);

  // Writes "[NetDLL]  routine() : message" when logging is on, or when only
  // errors are logged and this is one.
  void Write(std::string_view message, std::string_view routine, int level) const;
  void Error(std::string_view routine, std::string_view message) const {
    Write(message, routine, kError);
  }
  void Info(std::string_view routine, std::string_view message) const {
    Write(message, routine, kInformation);
  }
  // Detail lines are composed only when log-all is on.
  template <class Compose>
  void Detail(std::string_view routine, Compose&& compose) const {
    if (log_all_) Write(compose(), routine, kInformation);
  }

  // Writes one line as it is, clipped of trailing blanks and cut to the limit.
  void Raw(std::string_view text) const;

  [[nodiscard]] bool LogOn() const { return log_on_; }
  [[nodiscard]] bool LogAll() const { return log_all_; }
  [[nodiscard]] bool ErrorsOnly() const { return errors_only_; }
  void SetLogOn(bool on) { log_on_ = on; }
  void SetLogAll(bool on) { log_all_ = on; }
  void SetErrorsOnly(bool on) { errors_only_ = on; }

  // While the calling thread defers into `held`, its lines are kept there
  // instead of reaching the sink, which may call back into their writer.
  // One thread defers at a time: the holder of the lock that guards `held`.
  void BeginDeferring(std::vector<std::string>& held) const;
  void EndDeferring() const;
  // Hands deferred lines to the sink.
  void Deliver(const std::vector<std::string>& lines) const;

 private:
  void Emit(std::string_view line) const;

  Sink sink_;
  mutable std::atomic<std::thread::id> deferring_{};
  mutable std::vector<std::string>* held_ = nullptr;
  std::atomic<bool> log_on_{false};
  std::atomic<bool> log_all_{false};
  std::atomic<bool> errors_only_{false};
};

// The transport's own flag switches; the program adds them to those of its
// other layers when it reads its command line.
inline const std::vector<std::string_view> kTransportSwitches = {
    "netdlllog", "netall", "neterrors", "netdebugtrace", "netdllshow"};

// The program's sink: standard error, one write per line.
void WriteToStandardError(std::string_view line);

}  // namespace wirelay
