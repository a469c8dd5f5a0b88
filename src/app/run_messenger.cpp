/*
 * Runs the messenger process from its command line to its exit code. It makes the data folder the
 * working directory, reads the settings and trusted administrators, and builds the transport from
 * the arguments left after "--workdir". It then opens the data files, exiting with 1 on a failure
 * there. A Qt event queue feeds the dispatcher that serves the main window's logic. Once the
 * messenger starts, the control server and the other services follow, the event loop runs, and the
 * parts are closed in a fixed order.
 */
#include "app/run_messenger.h"

#include <unistd.h>

#include <QApplication>
#include <QDate>
#include <QLocale>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTime>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "control/control_server.h"
#include "control/data_folder.h"
#include "control/socket_path.h"
#include "messenger/address_file.h"
#include "messenger/main_window_logic.h"
#include "messenger/messages_file.h"
#include "messenger/program_constants.h"
#include "messenger/quoted_message.h"
#include "messenger/settings.h"
#include "messenger/start_up.h"
#include "messenger/to_list_file.h"
#include "messenger/trusted_administrators.h"
#include "messenger/windows/close_down_windows.h"
#include "messenger/windows/main_window.h"
#include "platform/ini_key_value_store.h"
#include "platform/local_host.h"
#include "platform/qt_event_queue.h"
#include "platform/termination_signals.h"
#include "platform/xdg_paths.h"
#include "service_objects/event_dispatcher.h"
#include "service_objects/object_log.h"
#include "transport/system_environment.h"
#include "transport/text_8bit.h"
#include "transport/transport.h"

namespace app {
namespace {

// The arguments without the program's path, with "--workdir DIR" (or
// "--workdir=DIR") taken out: only the data folder needs it.
struct Arguments {
  // The other arguments in their order; the transport, the object log and the port choice read
  // their switches from here.
  std::vector<std::string> rest;
  // The last "--workdir" given wins; empty when there is none.
  std::optional<std::string> workdir;
};

// Matches case-sensitively. A "--workdir" with nothing after it gets no folder and stays in rest.
Arguments SplitArguments(int argc, char** argv) {
  Arguments split;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--workdir" && i + 1 < argc) {
      split.workdir = argv[++i];
    } else if (argument.starts_with("--workdir=")) {
      split.workdir = argument.substr(std::strlen("--workdir="));
    } else {
      split.rest.push_back(argument);
    }
  }
  return split;
}

// The desktop's own long date form, and hours and minutes.
std::string DesktopStamp(std::int32_t day, std::int32_t time) {
  // Day 4 lands on 1 January 1801, and each further day adds one. A date Qt cannot hold, or a time
  // below 1, falls back to the English form.
  const QDate date = QDate(1801, 1, 1).addDays(day - 4);
  if (!date.isValid() || time < 1) return messenger::EnglishStamp(day, time);
  // The time counts hundredths of a second from 1: 1 gives 00:00, and 360001 gives 3600 seconds,
  // that is 01:00.
  const QTime clock = QTime(0, 0).addSecs((time - 1) / 100);
  return (QLocale::system().toString(date, QLocale::LongFormat) + " " +
          clock.toString(QStringLiteral("HH:mm")))
      .toStdString();
}

void Say(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// Sets one transport option from text; the option names the log line of a failure.
void SetOption(wirelay::Transport& transport, std::int32_t code, std::string value) {
  // Pads with blanks to at least 81 characters and never shortens, so "2230" goes in followed by
  // 77 blanks.
  value.resize(std::max<std::size_t>(value.size(), 81), ' ');
  // A refusal is only reported; the start goes on.
  if (const std::int32_t result = transport.NetOptions(code, value); result != 0) {
    Say("Tarnwick Bureau Telegraph: transport option " + std::to_string(code) + " refused (" +
        std::to_string(result) + ")");
  }
}

// Hands the transport a field of 81 blanks to fill and returns it clipped of blanks. The result
// code is not looked at.
std::string GetOption(wirelay::Transport& transport, std::int32_t code) {
  std::string value(81, ' ');
  transport.NetOptions(code, value);
  return std::string(wirelay::ClipBlanks(value));
}

template <class File>
bool OpenDataFile(File& file, const std::filesystem::path& folder) {
  const messenger::StoreError opened = file.Open(folder);
  if (!opened.ok()) Say("Tarnwick Bureau Telegraph: " + opened.text);
  return opened.ok();
}

// The switches above the transport's.
std::vector<std::string_view> OwnSwitches() {
  std::vector<std::string_view> switches = service_objects::kObjectLogSwitches;
  switches.push_back("dev");
  return switches;
}

}  // namespace

std::vector<std::string_view> ProgramSwitches() {
  std::vector<std::string_view> switches = wirelay::kTransportSwitches;
  const std::vector<std::string_view> own = OwnSwitches();
  switches.insert(switches.end(), own.begin(), own.end());
  return switches;
}

int RunMessenger(int argc, char** argv) {
  const Arguments arguments = SplitArguments(argc, argv);
  // The folder is created if missing and made the working directory, so any relative path used
  // later resolves inside it. Either failure ends the run with 1 before Qt starts.
  const std::filesystem::path folder = control::ResolveDataFolder(arguments.workdir);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || ::chdir(folder.c_str()) != 0) {
    Say("Tarnwick Bureau Telegraph: cannot use the data folder " + folder.string() + ": " +
        (error ? error.message() : std::strerror(errno)));
    return 1;
  }

  QApplication application(argc, argv);
  // Hiding to the notification area leaves no visible window, and that must not end the program.
  // Only the failed start below turns this back on.
  application.setQuitOnLastWindowClosed(false);
  // The desktop finds the menu entry's name and icon for the windows by it.
  QGuiApplication::setDesktopFileName(QStringLiteral("com.tarnwick.BureauTelegraph"));

  messenger::Settings settings(folder / messenger::kSettingsFileName);
  messenger::ProgramState program;
  messenger::BeginRun(settings, program);
  std::vector<std::string> rejected;
  program.trusted_administrators = messenger::ReadTrustedAdministrators(settings, &rejected);
  // A bad entry is reported and left out; the run goes on with the rest.
  for (const std::string& entry : rejected) {
    Say("Tarnwick Bureau Telegraph: TrustedAdministrators: \"" + entry +
        "\" is no node identity (GUID1:GUID2); left out");
  }

  // The transport reads its switches from what is left of the command line.
  std::vector<char*> transport_argv = {argv[0]};
  // The transport gets char pointers into this copy, which lives until the function returns.
  std::vector<std::string> rest = arguments.rest;
  for (std::string& argument : rest) transport_argv.push_back(argument.data());
  platform::IniKeyValueStore identity(platform::IdentityFile(), "GUID");
  platform::SystemLocalHost host;
  wirelay::TransportEnvironment environment = wirelay::SystemEnvironment(
      static_cast<int>(transport_argv.size()), transport_argv.data(), identity, host);
  environment.other_switches = OwnSwitches();
  wirelay::Transport transport(std::move(environment));

  // The node announces the user's name for this run, or takes the one it keeps.
  if (!wirelay::ClipBlanks(program.NameDescription).empty()) {
    SetOption(transport, wirelay::kNetSetTempDescription, program.NameDescription);
  } else {
    program.NameDescription = GetOption(transport, wirelay::kNetGetDescription);
  }
  program.own_id = transport.LocalNetID();
  const messenger::ProgramPorts ports =
      messenger::PortsFor(messenger::HasDevelopmentSwitch(arguments.rest));
  SetOption(transport, wirelay::kNetSetDgPort, std::to_string(ports.datagram));
  SetOption(transport, wirelay::kNetSetSPort, std::to_string(ports.stream));
  SetOption(transport, wirelay::kNetSetMaxInstances, "1");
  transport.SetExtraAnnounceAddresses(settings.ReadExtraHosts());

  messenger::MessagesFile messages;
  messenger::ToListFile to_list;
  messenger::AddressFile addresses;
  // The files open in order and stop at the first failure, so a failed messages file leaves the
  // other two unopened.
  if (!OpenDataFile(messages, folder) || !OpenDataFile(to_list, folder) ||
      !OpenDataFile(addresses, folder)) {
    return 1;
  }

  service_objects::ObjectLog object_log(
      wirelay::CommandLineSwitches(arguments.rest, ProgramSwitches()), argv[0],
      wirelay::WriteToStandardError);

  messenger::MainWindow window;
  service_objects::EventDispatcher* dispatch_to = nullptr;
  // The queue exists before the dispatcher it feeds; any event delivered while dispatch_to is
  // still null is dropped.
  platform::QtEventQueue events([&dispatch_to](std::int32_t event) {
    if (dispatch_to != nullptr) dispatch_to->Dispatch(event);
  });
  service_objects::EventDispatcher dispatcher(
      events, transport, object_log,
      [&window](std::string_view, std::string_view text) { window.ShowMessageBox(text); });
  dispatch_to = &dispatcher;

  wirelay::SystemClock clock;
  messenger::CloseDownWindows close_down_notices(&window);
  messenger::MainWindowLogic logic({window, messages, to_list, settings, program, dispatcher,
                                    close_down_notices, clock, DesktopStamp});
  logic.state().ALTERNATEADDRESSBOOK = std::filesystem::exists(messenger::kAlternateAddressBook);
  window.Attach(logic, program, folder);
  QObject::connect(&window, &messenger::MainWindow::closedForGood, &application,
                   &QApplication::quit);
  QObject::connect(&window, &messenger::MainWindow::restoreTipSwitchedOff, [&settings, &program] {
    program.gDontShowRestoreTip = true;
    settings.WriteInteger("DontShowRestoreTip", 1);
  });
  // A termination signal asks the window to close for good instead of ending the process where it
  // stands.
  platform::TerminationSignals termination([&window] { window.CloseForGood(); });

  logic.Open();
  window.SetTrayIcon(messenger::kIconNormal, messenger::kTipNormal);
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    Say("Tarnwick Bureau Telegraph: the desktop has no notification area; the window goes to the "
        "task bar instead of hiding");
  }
  // Asked before a log-off or shutdown whether it may go on, the answer is
  // yes at once and the user is not asked: every change is already written.
  // The session's end then closes the window for good.
  QObject::connect(&application, &QGuiApplication::commitDataRequest,
                   [](QSessionManager& /*not cancelled*/) {});

  int exit_code = 0;
  std::optional<control::ControlServer> control_server;
  // Nonzero means the messenger did not start. The exit code becomes 1, and the loop runs only
  // while some window is visible, ending when the last one closes.
  if (logic.StartMessenger() != 0) {
    // Another copy runs here (or the transport could not start): the user
    // reads why before this copy goes.
    exit_code = 1;
    application.setQuitOnLastWindowClosed(true);
    const QWidgetList windows = QApplication::topLevelWidgets();
    if (std::any_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); })) {
      application.exec();
    }
  } else {
    // The control server and the other services exist only for a started messenger. A control
    // socket that cannot listen is reported, and the run goes on.
    control_server.emplace(logic, folder, control::FallbackSocketFolder());
    if (std::string why; !control_server->Listen(why)) {
      Say("Tarnwick Bureau Telegraph: no control command line: " + why);
    }
    logic.StartOtherServices();
    // Hidden means in the notification area; while there is none yet, as at
    // log-in, on the task bar until it comes.
    if (messenger::StartHidden(settings, logic.UnreadCount())) {
      window.HideWindow();
    } else {
      window.ShowWindow();
      window.BringToFront();
    }
    application.exec();
  }

  // The teardown keeps a fixed order: the control server before the logic it was given, the logic
  // before the data files, and last the transport's callback window is closed and its thread
  // waited for.
  control_server.reset();
  logic.Close();
  messages.Close();
  to_list.Close();
  addresses.Close();
  transport.NetCloseCallBackWindow();
  transport.WaitForCallbackThread();
  return exit_code;
}

}  // namespace app
