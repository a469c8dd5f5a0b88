#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace platform {

// A queue of event numbers that belongs to one thread of the program. While
// it lives, it is reachable by its thread number, so the transport can post
// an event to "thread N" without knowing what runs there.
class EventQueue {
 public:
  EventQueue();
  ~EventQueue();
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  [[nodiscard]] std::int32_t thread() const { return thread_; }

  // `front` puts the event before everything already queued.
  void Post(std::int32_t event, bool front = false);
  // The next event, or nothing when none arrives within `timeout`.
  std::optional<std::int32_t> Take(std::chrono::milliseconds timeout);
  [[nodiscard]] std::size_t Pending() const;

 private:
  const std::int32_t thread_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::int32_t> events_;
};

// Posts `event` to the queue of thread `thread`; false when no queue has that
// number (its thread has ended).
bool PostThreadEvent(std::int32_t thread, std::int32_t event, bool front = false);

}  // namespace platform
