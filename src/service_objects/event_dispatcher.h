#pragma once

#include <cstdint>
#include <vector>

#include "platform/event_queue.h"
#include "platform/message_box.h"
#include "service_objects/object_log.h"
#include "transport/transport_port.h"

namespace service_objects {

class NetServer;

// The service objects of one thread. It hands each object its five event
// numbers (2053, 2058, ... in the order the objects start) and routes every
// event of the thread to the object that owns it, so the thread's event loop
// hands each event here once. It outlives its objects.
class EventDispatcher {
 public:
  // `queue` is the thread's event queue; `message_box` shows the objects'
  // error reports (none: they are logged).
  EventDispatcher(platform::EventSink& queue, wirelay::TransportPort& port, ObjectLog& log,
                  platform::MessageBoxHook message_box = {});
  EventDispatcher(const EventDispatcher&) = delete;
  EventDispatcher& operator=(const EventDispatcher&) = delete;

  // Hands `event` to the object that owns it; false when none does.
  bool Dispatch(std::int32_t event);

  [[nodiscard]] std::int32_t thread() const { return queue_.thread_number(); }
  // The counter each object's reservation adds five to; it starts at 1024.
  [[nodiscard]] std::int32_t EventCounter() const { return counter_; }
  [[nodiscard]] wirelay::TransportPort& port() const { return port_; }
  [[nodiscard]] ObjectLog& log() const { return log_; }
  [[nodiscard]] const platform::MessageBoxHook& message_box() const { return message_box_; }

  // Posts `event` to this thread, before everything waiting when `front`.
  void Post(std::int32_t event, bool front) const { queue_.Post(event, front); }

 private:
  friend class NetServer;
  // Takes five event numbers for `object` and returns its base event.
  std::int32_t Reserve(NetServer& object);
  void Forget(const NetServer& object);

  platform::EventSink& queue_;
  wirelay::TransportPort& port_;
  ObjectLog& log_;
  platform::MessageBoxHook message_box_;
  std::int32_t counter_ = 1024;
  // In reservation order: entry i owns the events from 2053 + 5 i; null
  // once its object is gone.
  std::vector<NetServer*> objects_;
};

}  // namespace service_objects
