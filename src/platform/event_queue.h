#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

// Something that takes event numbers for one thread of the program: the
// thread's event queue. While it lives it is reachable by its thread number,
// so the transport and the service objects can post to "thread N" without
// knowing what runs there.
class EventSink {
 public:
  EventSink();
  virtual ~EventSink();
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;

  [[nodiscard]] std::int32_t thread_number() const { return thread_; }
  // `front` puts the event before everything already queued.
  virtual void Post(std::int32_t event, bool front) = 0;

 protected:
  // Called first thing by a derived destructor, so no post reaches a
  // half-destroyed queue.
  void Unregister();

 private:
  const std::int32_t thread_;
  bool registered_ = true;
};

// Posts `event` to the queue of thread `thread`; false when no queue has that
// number (its thread has ended).
bool PostThreadEvent(std::int32_t thread, std::int32_t event, bool front = false);

// A plain queue: events wait until someone takes them.
class EventQueue final : public EventSink {
 public:
  ~EventQueue() override;
  void Post(std::int32_t event, bool front = false) override;
  // The next event, or nothing when none arrives within `timeout`.
  std::optional<std::int32_t> Take(std::chrono::milliseconds timeout);
  [[nodiscard]] std::size_t Pending() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::int32_t> events_;
};

// A thread of its own that takes the events of its queue one at a time and
// hands each to a handler: the event loop of tools and tests.
class EventLoopThread {
 public:
  explicit EventLoopThread(std::function<void(std::int32_t event)> handler);
  ~EventLoopThread();
  EventLoopThread(const EventLoopThread&) = delete;
  EventLoopThread& operator=(const EventLoopThread&) = delete;

  [[nodiscard]] std::int32_t thread_number() const { return queue_.thread_number(); }
  [[nodiscard]] EventSink& queue() { return queue_; }
  // Runs `work` on the loop's thread and waits for it.
  void Run(const std::function<void()>& work);

 private:
  static constexpr std::int32_t kRunWork = -1;
  static constexpr std::int32_t kStop = -2;

  std::function<void(std::int32_t)> handler_;
  EventQueue queue_;
  std::mutex work_mutex_;
  std::function<void()> work_;
  // Shared with the loop, which may still be inside set_value() when the
  // waiting caller returns.
  std::shared_ptr<std::promise<void>> work_done_;
  std::thread thread_;
};

}  // namespace platform
