#include "platform/event_queue.h"

#include <atomic>
#include <unordered_map>

namespace platform {
namespace {

// Thread numbers start high so they never look like the 0 that means "any".
std::atomic<std::int32_t> next_thread{1000};

struct Registry {
  std::mutex mutex;
  std::unordered_map<std::int32_t, EventQueue*> queues;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

EventQueue::EventQueue() : thread_(next_thread++) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.queues[thread_] = this;
}

EventQueue::~EventQueue() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.queues.erase(thread_);
}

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
  if (!ready_.wait_for(lock, timeout, [this] { return !events_.empty(); })) return std::nullopt;
  const std::int32_t event = events_.front();
  events_.pop_front();
  return event;
}

std::size_t EventQueue::Pending() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

bool PostThreadEvent(std::int32_t thread, std::int32_t event, bool front) {
  Registry& r = TheRegistry();
  // Held while posting so the queue cannot be destroyed underneath.
  std::lock_guard lock(r.mutex);
  const auto it = r.queues.find(thread);
  if (it == r.queues.end()) return false;
  it->second->Post(event, front);
  return true;
}

}  // namespace platform
