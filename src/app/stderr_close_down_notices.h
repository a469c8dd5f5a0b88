#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "service_objects/close_down_notices.h"

namespace app {

// Close-down notices on standard error until the program has windows for
// them: the close-down one still closes the program when its time is up.
class StderrCloseDownNotices final : public service_objects::CloseDownNotices {
 public:
  void ShowWarning(std::string_view sender_line, std::string_view text,
                   std::int32_t /*hundredths*/) override {
    closing_.stop();
    Say("Shutdown Warning. " + std::string(sender_line) + ": " + std::string(text));
  }
  void ShowCloseDown(std::string_view sender_line, std::string_view text, std::int32_t hundredths,
                     std::function<void()> close_program) override {
    Say("Shutdown Message. " + std::string(sender_line) + ": " + std::string(text));
    closing_.disconnect();
    closing_.setSingleShot(true);
    QObject::connect(&closing_, &QTimer::timeout, [close = std::move(close_program)] { close(); });
    closing_.start(hundredths * 10);
  }

 private:
  static void Say(const std::string& line) {
    std::fprintf(stderr, "Tarnwick Bureau Telegraph: %s\n", line.c_str());
  }

  QTimer closing_;
};

}  // namespace app
