#include "service_objects/object_log.h"

#include <mutex>
#include <string>

#include "transport/wire_constants.h"

namespace service_objects {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

void ObjectLog::InitServer(const wirelay::Transport& transport) {
  wirelay::ObjectLogState& s = transport.object_log();
  bool announce_errors_only = false;
  {
    std::lock_guard lock(s.mutex);
    if (!s.ready) {
      s.ready = true;
      const auto& switches = transport.switches();
      s.logging_on = switches.Present("wirelaylog");
      s.errors_only = switches.Present("wirelaylogerrors");
      announce_errors_only = s.errors_only;
    }
  }
  if (announce_errors_only) {
    Write(transport, "======== Object Logging : Errors only (/wirelaylogerrors) ========", "", kError);
  }
  Write(transport, "Initialisation", "_NetAll.InitServer", kInformation);
}

void ObjectLog::Write(const wirelay::Transport& transport, std::string_view text,
                      std::string_view routine, int level) {
  wirelay::ObjectLogState& s = transport.object_log();
  std::unique_lock lock(s.mutex);
  if (!s.logging_on || !s.ready || (s.errors_only && level != kError)) return;
  const wirelay::Log& log = transport.log();
  if (!s.version_lines_written) {
    s.version_lines_written = true;
    log.Raw("[Net] Using Wirelay (objects) version " + std::string(wirelay::kTransportVersionText) +
            " in application " + Lower(transport.ProgramPath()));
    log.Raw("[Net] Wirelay (Object) Information: Net:MaxBinData = " +
            std::to_string(wirelay::kMaxBinData) +
            " Size(Net:PacketType) = " + std::to_string(wirelay::kPacketRecordSize) +
            " Size(Net:PublicServicesQType) = " + std::to_string(wirelay::kPublicServicesRecordSize) +
            " Size(Net:ServiceType) = " + std::to_string(wirelay::kServiceRecordSize) +
            " Size(Net:RemoteType) = " + std::to_string(wirelay::kRemoteRecordSize));
  }
  lock.unlock();
  log.Raw("[Net] " + std::string(routine) + " - " + std::string(text));
}

}  // namespace service_objects
