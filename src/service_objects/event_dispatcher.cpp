/*
 * Routes numbered thread events to the service objects. Reserve gives each object a consecutive
 * block of kEventsPerObject numbers and records it in objects_, in reservation order. Dispatch
 * finds the owner again by dividing the event's distance from the first block. Forget leaves a
 * null slot instead of erasing it, so later objects keep their index.
 */
#include "service_objects/event_dispatcher.h"

#include <algorithm>

#include "service_objects/net_server.h"

namespace service_objects {
namespace {

constexpr std::int32_t kFirstCounter = 1024;
constexpr std::int32_t kBaseOffset = 1024;

}  // namespace

EventDispatcher::EventDispatcher(platform::EventSink& queue, wirelay::TransportPort& port,
                                 ObjectLog& log, platform::MessageBoxHook message_box)
    : queue_(queue), port_(port), log_(log), message_box_(std::move(message_box)) {}

bool EventDispatcher::Dispatch(std::int32_t event) {
  // Matches the first number Reserve hands out while counter_ starts at kFirstCounter: if
  // kEventsPerObject is 5, that is 1024 + 5 + 1024 = 2053.
  const std::int32_t first = kFirstCounter + NetServer::kEventsPerObject + kBaseOffset;
  if (event < first) return false;
  // With blocks of 5, event 2057 gives index 0 and event 2058 gives index 1.
  const auto index = static_cast<std::size_t>((event - first) / NetServer::kEventsPerObject);
  if (index >= objects_.size() || objects_[index] == nullptr) return false;
  objects_[index]->TakeEvent(event);
  return true;
}

std::int32_t EventDispatcher::Reserve(NetServer& object) {
  // The counter moves before the return, so each block starts one step above the previous counter.
  counter_ += NetServer::kEventsPerObject;
  objects_.push_back(&object);
  return counter_ + kBaseOffset;
}

void EventDispatcher::Forget(const NetServer& object) {
  std::replace_if(
      objects_.begin(), objects_.end(), [&](const NetServer* o) { return o == &object; }, nullptr);
}

}  // namespace service_objects
