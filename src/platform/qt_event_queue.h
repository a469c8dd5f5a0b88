#pragma once

#include <QEvent>
#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/event_queue.h"

namespace platform {

// The event queue of a Qt thread: events posted to its thread number arrive
// through that thread's Qt event loop, one at a time, at the handler. An
// event posted to the front is delivered before every one waiting. The queue
// is our own: Qt holds back events posted while it delivers others, so its
// priorities cannot promise that. Each event is delivered by a Qt event of
// its own, so a long reply sequence goes out while the window stays
// responsive.
class QtEventQueue final : public QObject, public EventSink {
 public:
  explicit QtEventQueue(std::function<void(std::int32_t event)> handler,
                        QObject* parent = nullptr);
  ~QtEventQueue() override;

  void Post(std::int32_t event, bool front) override;

 protected:
  bool event(QEvent* e) override;

 private:
  std::function<void(std::int32_t)> handler_;
  std::mutex mutex_;
  std::deque<std::int32_t> events_;
  bool wake_pending_ = false;  // a Qt event is on its way to deliver the next
};

}  // namespace platform
