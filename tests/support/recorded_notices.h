#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service_objects/close_down_notices.h"

namespace testing_support {

// The close-down notices a copy was asked to show; the end of the close-down
// notice is run by the test.
struct RecordedNotices final : service_objects::CloseDownNotices {
  struct Shown {
    std::string kind;  // "warning" or "close-down"
    std::string sender_line;
    std::string text;
    std::int32_t hundredths;
  };
  void ShowWarning(std::string_view sender_line, std::string_view text,
                   std::int32_t hundredths) override {
    shown.push_back({"warning", std::string(sender_line), std::string(text), hundredths});
  }
  void ShowCloseDown(std::string_view sender_line, std::string_view text, std::int32_t hundredths,
                     std::function<void()> close_program) override {
    shown.push_back({"close-down", std::string(sender_line), std::string(text), hundredths});
    end_close_down = std::move(close_program);
  }
  std::vector<Shown> shown;
  std::function<void()> end_close_down;
};

}  // namespace testing_support
