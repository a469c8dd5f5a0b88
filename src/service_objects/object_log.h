#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "transport/command_line_switches.h"

namespace service_objects {

// The service objects' own log: "[Net] routine - text" lines through the raw
// log writer, switched on by "/wirelaylog" and "/wirelaylogerrors" ("/netall"
// and "/neterrors" imply them) and otherwise independent of the transport's
// logging. The program makes one and every object thread shares it.
// The object log's own flag switch (with its prefix rule it also stands for
// "/wirelaylogerrors"); the program adds it to those of its other layers.
inline const std::vector<std::string_view> kObjectLogSwitches = {"wirelaylog"};

class ObjectLog {
 public:
  static constexpr int kInformation = 0;
  static constexpr int kError = 100;

  // Clips one line to the log's limit and writes it.
  using Writer = std::function<void(std::string_view line)>;

  ObjectLog(const wirelay::CommandLineSwitches& switches, std::string program_path, Writer writer);

  // The first call makes the log ready under the switches; every call writes
  // the "Initialisation" line.
  void InitServer();
  void Write(std::string_view text, std::string_view routine, int level);
  // Writes a line as it stands, whatever the switches.
  void Raw(std::string_view line) const;

 private:
  const bool switched_on_;
  const bool switched_errors_only_;
  const std::string program_path_;
  const Writer writer_;

  std::mutex mutex_;  // objects of several threads share the log
  bool ready_ = false;
  bool logging_on_ = false;
  bool errors_only_ = false;
  bool version_lines_written_ = false;
};

}  // namespace service_objects
