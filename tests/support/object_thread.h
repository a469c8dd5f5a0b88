#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event_queue.h"
#include "service_objects/event_dispatcher.h"
#include "service_objects/object_log.h"
#include "transport/log.h"

namespace testing_support {

// Lines written by objects that may live on other threads, kept for the test.
class LogLines {
 public:
  void Add(std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }
  bool Has(std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> All() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The objects' side of one thread: an object log read from `arguments`, the
// dispatcher, and the message boxes it would show.
struct ObjectContext {
  ObjectContext(platform::EventSink& queue, wirelay::TransportPort& port,
                const std::vector<std::string>& arguments = {})
      : log(wirelay::CommandLineSwitches(arguments, Flags()), "/usr/bin/Bureau-Telegraph",
            [this](std::string_view line) { lines.Add(line); }),
        dispatcher(queue, port, log, [this](std::string_view caption, std::string_view text) {
          boxes.push_back(std::string(caption) + "|" + std::string(text));
        }) {}

  // The flags of a program made of the transport and the objects.
  static std::vector<std::string_view> Flags() {
    std::vector<std::string_view> flags = wirelay::kTransportSwitches;
    flags.insert(flags.end(), service_objects::kObjectLogSwitches.begin(),
                 service_objects::kObjectLogSwitches.end());
    return flags;
  }

  LogLines lines;
  std::vector<std::string> boxes;
  service_objects::ObjectLog log;
  service_objects::EventDispatcher dispatcher;
};

// A thread's queue that the test empties itself, handing each event to the
// dispatcher: objects and test share one thread.
struct PumpedThread {
  explicit PumpedThread(wirelay::TransportPort& port,
                        const std::vector<std::string>& arguments = {})
      : context(queue, port, arguments) {}

  // Hands on the events waiting, and those they post, until none is left, or
  // waits up to `wait` for the first; how many were handed on.
  int Pump(std::chrono::milliseconds wait = std::chrono::milliseconds(0)) {
    int handed = 0;
    while (auto event = queue.Take(handed == 0 ? wait : std::chrono::milliseconds(0))) {
      context.dispatcher.Dispatch(*event);
      ++handed;
    }
    return handed;
  }

  // Hands on only the events waiting now, as one turn of a loop would.
  int PumpWaiting() {
    int handed = 0;
    for (std::size_t n = queue.Pending(); n > 0; --n) {
      const auto event = queue.Take(std::chrono::milliseconds(0));
      if (!event) break;
      context.dispatcher.Dispatch(*event);
      ++handed;
    }
    return handed;
  }

  service_objects::EventDispatcher& dispatcher() { return context.dispatcher; }

  platform::EventQueue queue;
  ObjectContext context;
};

// An object on an event-loop thread of its own, whose dispatcher takes every
// event of that thread.
template <class Object>
struct OnThread {
  template <class... Args>
  explicit OnThread(wirelay::TransportPort& port, Args... args)
      : loop([this](std::int32_t e) { context->dispatcher.Dispatch(e); }) {
    loop.Run([&] {
      context = std::make_unique<ObjectContext>(loop.queue(), port);
      object = std::make_unique<Object>(context->dispatcher, args...);
      object->SUPPRESSERRORMSG = true;
    });
  }
  ~OnThread() {
    loop.Run([&] {
      object->Kill();
      object.reset();
    });
  }
  OnThread(const OnThread&) = delete;
  OnThread& operator=(const OnThread&) = delete;

  template <class Work>
  void Do(const Work& work) {
    loop.Run([&] { work(*object); });
  }

  std::unique_ptr<ObjectContext> context;
  std::unique_ptr<Object> object;
  platform::EventLoopThread loop;  // last: its thread ends before the rest goes
};

}  // namespace testing_support
