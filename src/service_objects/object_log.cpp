/*
 * Writes the service objects' log lines through a writer the caller supplies. The constructor only
 * records what the switches ask for. InitServer copies that into the live flags under the mutex,
 * so Write stays silent until InitServer has run. Before the first line that Write lets through,
 * it writes two lines giving the version and the record sizes. The choice of which call writes
 * them is made under the lock, so only one thread writes them.
 */
#include "service_objects/object_log.h"

#include <string>

#include "transport/text_8bit.h"
#include "transport/wire_constants.h"

namespace service_objects {

// "/neterrors" turns on both logging and errors-only, while "/netall" turns on logging alone. For
// example, "/netall /wirelaylogerrors" gives errors-only logging.
ObjectLog::ObjectLog(const wirelay::CommandLineSwitches& switches, std::string program_path,
                     Writer writer)
    : switched_on_(switches.Present("wirelaylog") || switches.Present("netall") ||
                   switches.Present("neterrors")),
      switched_errors_only_(switches.Present("wirelaylogerrors") || switches.Present("neterrors")),
      program_path_(std::move(program_path)),
      writer_(std::move(writer)) {}

void ObjectLog::InitServer() {
  bool announce_errors_only = false;
  {
    std::lock_guard lock(mutex_);
    // Only the first call copies the switches in, so later calls never repeat the errors-only
    // banner and never change the flags.
    if (!ready_) {
      ready_ = true;
      logging_on_ = switched_on_;
      errors_only_ = switched_errors_only_;
      announce_errors_only = errors_only_;
    }
  }
  if (announce_errors_only) {
    Write("======== Object Logging : Errors only (/wirelaylogerrors) ========", "", kError);
  }
  Write("Initialisation", "_NetAll.InitServer", kInformation);
}

void ObjectLog::Write(std::string_view text, std::string_view routine, int level) {
  bool first_line = false;
  {
    std::lock_guard lock(mutex_);
    // In errors-only mode only kError passes; kInformation (0) and every other level is dropped. A
    // Write before InitServer writes nothing, because ready_ is still false.
    if (!logging_on_ || !ready_ || (errors_only_ && level != kError)) return;
    // Claimed under the lock, so when threads race only the first caller through the filter writes
    // the two heading lines.
    first_line = !version_lines_written_;
    version_lines_written_ = true;
  }
  // Written outside the lock: the writer calls out.
  if (first_line) {
    Raw("[Net] Using Wirelay (objects) version " + std::string(wirelay::kTransportVersionText) +
        " in application " + wirelay::LowerCase(program_path_));
    Raw("[Net] Wirelay (Object) Information: Net:MaxBinData = " +
        std::to_string(wirelay::kMaxBinData) +
        " Size(Net:PacketType) = " + std::to_string(wirelay::kPacketRecordSize) +
        " Size(Net:PublicServicesQType) = " + std::to_string(wirelay::kPublicServicesRecordSize) +
        " Size(Net:ServiceType) = " + std::to_string(wirelay::kServiceRecordSize) +
        " Size(Net:RemoteType) = " + std::to_string(wirelay::kRemoteRecordSize));
  }
  Raw("[Net] " + std::string(routine) + " - " + std::string(text));
}

void ObjectLog::Raw(std::string_view line) const {
  if (writer_) writer_(line);
}

}  // namespace service_objects
