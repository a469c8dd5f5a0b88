/*
 * Keeps a process-wide registry from thread number to sink so PostThreadEvent can reach a queue by
 * number. One mutex guards registration, removal and posting. EventQueue is a mutex-guarded deque
 * that a taker waits on through a condition variable. EventLoopThread owns such a queue and a
 * thread that hands each taken event to the handler. It reserves two negative numbers, one that
 * ends the loop and one that runs work handed over by Run.
 */
#include "platform/event_queue.h"

#include <atomic>
#include <unordered_map>

namespace platform {
namespace {

// Thread numbers start high so they never look like the 0 that means "any".
std::atomic<std::int32_t> next_thread{1000};

// Shared by every sink and every poster; sinks holds raw pointers that stay usable because each
// sink erases itself under this mutex before it is destroyed.
struct Registry {
  std::mutex mutex;
  std::unordered_map<std::int32_t, EventSink*> sinks;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

EventSink::EventSink() : thread_(next_thread++) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.sinks[thread_] = this;
}

EventSink::~EventSink() { Unregister(); }

void EventSink::Unregister() {
  // Makes a second call do nothing: the derived destructor calls this, and then ~EventSink calls
  // it again.
  if (!registered_) return;
  registered_ = false;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.sinks.erase(thread_);
}

bool PostThreadEvent(std::int32_t thread, std::int32_t event, bool front) {
  Registry& r = TheRegistry();
  // Held while posting so the sink cannot be destroyed underneath.
  std::lock_guard lock(r.mutex);
  const auto it = r.sinks.find(thread);
  if (it == r.sinks.end()) return false;
  it->second->Post(event, front);
  return true;
}

EventQueue::~EventQueue() { Unregister(); }

void EventQueue::Post(std::int32_t event, bool front) {
  bool was_empty = false;
  {
    std::lock_guard lock(mutex_);
    was_empty = events_.empty();
    if (front) {
      events_.push_front(event);
    } else {
      events_.push_back(event);
    }
  }
  // A taker only ever waits on an empty queue: waking it once is enough.
  if (was_empty) ready_.notify_one();
}

std::optional<std::int32_t> EventQueue::Take(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate is re-checked after every wakeup, so spurious wakeups are absorbed and an event
  // posted before the wait is taken at once.
  if (!ready_.wait_for(lock, timeout, [this] { return !events_.empty(); })) return std::nullopt;
  const std::int32_t event = events_.front();
  events_.pop_front();
  return event;
}

std::size_t EventQueue::Pending() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

EventLoopThread::EventLoopThread(std::function<void(std::int32_t)> handler)
    : handler_(std::move(handler)) {
  thread_ = std::thread([this] {
    for (;;) {
      // A timeout yields nothing and the loop simply waits again; only kStop ends it.
      const auto event = queue_.Take(std::chrono::hours(1));
      if (!event) continue;
      if (*event == kStop) return;
      if (*event == kRunWork) {
        std::shared_ptr<std::promise<void>> done;
        std::function<void()> work;
        {
          std::lock_guard lock(work_mutex_);
          done = std::move(work_done_);
          work = std::move(work_);
        }
        work();
        done->set_value();
        continue;
      }
      handler_(*event);
    }
  });
}

EventLoopThread::~EventLoopThread() {
  queue_.Post(kStop, false);
  thread_.join();
}

void EventLoopThread::Run(const std::function<void()>& work) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  {
    std::lock_guard lock(work_mutex_);
    work_ = work;
    work_done_ = std::move(done);
  }
  queue_.Post(kRunWork, false);
  finished.wait();
}

}  // namespace platform
