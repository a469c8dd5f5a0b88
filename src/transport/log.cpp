/*
 * Formats transport log lines, filters them by the on, log-all and errors-only flags, and passes
 * them to a sink one at a time. Write builds the line, Raw clips and cuts it, and Emit either
 * calls the sink or, on the one thread that is deferring, appends to the held vector. Deliver
 * later hands those held lines to the sink.
 */
#include "transport/log.h"

#include <unistd.h>

#include "transport/text_8bit.h"

namespace wirelay {

Log::Log(Sink sink) : sink_(std::move(sink)) {}

void Log::Write(std::string_view message, std::string_view routine, int level) const {
  // An error still passes with logging off when errors-only is set; every other case needs the
  // log-on flag.
  if (!log_on_ && !(errors_only_ && level == kError)) return;
  std::string line = "[NetDLL]  ";
  line += ClipBlanks(routine);
  line += "() : ";
  line += ClipBlanks(message);
  Raw(line);
}

void Log::Raw(std::string_view text) const {
  if (!sink_) return;
  if (text.size() < kMaxLine) {
    Emit(ClipBlanks(text));
  } else {
    std::string cut(text.substr(0, kClippedKeep));
    cut += " <clipped>";
    Emit(cut);
  }
}

void Log::Emit(std::string_view line) const {
  // Only the thread that called BeginDeferring has its lines held; other threads write straight to
  // the sink.
  if (deferring_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
    held_->emplace_back(line);
  } else {
    sink_(line);
  }
}

void Log::BeginDeferring(std::vector<std::string>& held) const {
  // The pointer is set before the thread id, so Emit never sees this thread's id with no vector.
  held_ = &held;
  deferring_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void Log::EndDeferring() const {
  // The id is cleared before the pointer, so Emit cannot reach a null vector on this thread.
  deferring_.store(std::thread::id(), std::memory_order_relaxed);
  held_ = nullptr;
}

void Log::Deliver(const std::vector<std::string>& lines) const {
  if (!sink_) return;
  for (const std::string& line : lines) sink_(line);
}

void WriteToStandardError(std::string_view line) {
  // One write call per line keeps lines of several threads whole.
  std::string out(line);
  out += '\n';
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, out.data(), out.size());
}

}  // namespace wirelay
