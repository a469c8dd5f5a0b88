/*
 * Chooses the ports, spots the development switch and reads and writes the settings used at the
 * start of a run.
 */
#include "messenger/start_up.h"

#include <algorithm>

#include "messenger/program_constants.h"
#include "transport/text_8bit.h"

namespace messenger {

ProgramPorts PortsFor(bool development) {
  return development ? ProgramPorts{3230, 3240} : ProgramPorts{2230, 2240};
}

bool HasDevelopmentSwitch(const std::vector<std::string>& arguments) {
  return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
    // Lower-casing first lets "/DEV" or "--Dev" match too.
    const std::string lower = wirelay::LowerCase(argument);
    return lower == "/dev" || lower == "--dev";
  });
}

void BeginRun(Settings& settings, ProgramState& program) {
  // The version and build number are written back on every run, whatever the file held before.
  settings.WriteText("Application Version", kVersionText);
  settings.WriteInteger("Setup code", kBuildNumber);
  program.gDontShowRestoreTip = settings.ReadFlag("DontShowRestoreTip", false);
  program.NameDescription = wirelay::FitText(settings.ReadText("Name"), 80);
  program.gAdminRights = settings.ReadFlag("AdminRights", false);
}

bool StartHidden(Settings& settings, std::int64_t unread) {
  const bool hide_on_load = settings.ReadFlag("WindowHideOnLoad", false);
  // The first start only writes the flag and returns false. For example, on the next start with
  // the flag at 1 and unread at 0, it returns true; with 3 unread it returns false.
  if (!hide_on_load) settings.WriteInteger("WindowHideOnLoad", 1);
  return hide_on_load && unread == 0;
}

}  // namespace messenger
