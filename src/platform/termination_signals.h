#pragma once

#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

// Turns SIGTERM and SIGINT into a call of `on_signal` on the thread that made
// this object (the GUI thread), so the program closes through its orderly
// shutdown instead of dying where it stands. One at a time per process: the
// signal handler can reach only one pipe. The previous handlers come back
// when it is destroyed.
class TerminationSignals {
 public:
  explicit TerminationSignals(std::function<void()> on_signal);
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  std::function<void()> on_signal_;
  int pipe_[2] = {-1, -1};
  struct sigaction previous_term_ {};
  struct sigaction previous_int_ {};
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace platform
