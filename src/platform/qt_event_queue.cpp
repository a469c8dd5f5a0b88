/*
 * Delivers posted event numbers on the thread that runs this object's Qt event loop. Post queues
 * the number under a mutex and has at most one wake event outstanding. Each wake takes one number,
 * posts the next wake if more remain, then calls the handler.
 */
#include "platform/qt_event_queue.h"

#include <QCoreApplication>

namespace platform {
namespace {

const QEvent::Type kWake = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

QtEventQueue::QtEventQueue(std::function<void(std::int32_t)> handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {}

QtEventQueue::~QtEventQueue() { Unregister(); }

void QtEventQueue::Post(std::int32_t event, bool front) {
  std::lock_guard lock(mutex_);
  if (front) {
    events_.push_front(event);
  } else {
    events_.push_back(event);
  }
  if (!wake_pending_) {
    wake_pending_ = true;
    QCoreApplication::postEvent(this, new QEvent(kWake));
  }
}

bool QtEventQueue::event(QEvent* e) {
  if (e->type() != kWake) return QObject::event(e);
  std::int32_t next = 0;
  {
    std::lock_guard lock(mutex_);
    if (events_.empty()) {
      wake_pending_ = false;
      return true;
    }
    next = events_.front();
    events_.pop_front();
    if (events_.empty()) {
      wake_pending_ = false;
    } else {
      QCoreApplication::postEvent(this, new QEvent(kWake));
    }
  }
  // Called after the mutex is released, so the handler may post to this same queue.
  handler_(next);
  return true;
}

}  // namespace platform
