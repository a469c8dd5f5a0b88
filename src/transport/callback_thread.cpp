// The transport's side of its callback thread: starting it, binding the
// listening sockets, the timed work of each tick, and the close-down.
#include "transport/callback_loop.h"
#include "transport/text_8bit.h"
#include "transport/transport.h"

namespace wirelay {
namespace {

// 3000 / 100 + 1 gives 31 ticks between rounds of acknowledgements and resend checks.
constexpr std::int32_t kAcknowledgeTicks = 3000 / 100 + 1;
// 120000 / 100 + 1 gives 1201 ticks between full resends of the ICanDo packets.
constexpr std::int32_t kCycleTicks = 120000 / 100 + 1;

// An interval of 2500 gives 26 ticks; the floor of 1 keeps a zero or negative interval (-500 gives
// -4) from asking for work on every countdown check below zero.
std::int32_t RetryTicks(std::int32_t interval) { return std::max(interval / 100 + 1, 1); }

}  // namespace

// Returns 0 when the loop is already active, -31 when the socket library was never started, or
// Start's error after everything is closed; the lock is dropped before Start, which blocks until
// the loop's thread runs.
std::int32_t Transport::WindowLoaderSrc() {
  constexpr std::string_view kRoutine = "WindowLoaderSrc";
  {
    Locked lock(*this);
    if (settings_.active) return 0;
  }
  if (!socket_library_started_) return -31;
  log_.Detail(kRoutine, [] { return std::string("Before Accept"); });
  const std::int32_t result = loop_->Start();
  log_.Detail(kRoutine, [] { return std::string("After Accept"); });
  if (result != 0) {
    NetCloseAll();
    return result;
  }
  // Active is set only after a successful start, so a failed start leaves a later call free to try
  // again.
  Locked lock(*this);
  settings_.active = true;
  log_.Detail(kRoutine, [] {
    return std::string(
        "Wirelay Call Back Window Started Okay - received NETDLL:EVENT:CallBackWindowHappy");
  });
  return 0;
}

// The wanted ports are copied under the lock and bound without it; on success the ports actually
// bound replace the wanted ones in the settings.
std::int32_t Transport::LoadWirelaySockets() {
  constexpr std::string_view kRoutine = "LoadWirelaySockets";
  std::uint16_t dg_port = 0;
  std::uint16_t s_port = 0;
  std::int32_t max_instances = 0;
  {
    Locked lock(*this);
    if (settings_.sockets_loaded) return 0;
    dg_port = settings_.dg_port;
    s_port = settings_.s_port;
    max_instances = settings_.max_instances;
  }
  CallbackLoop::Binding binding;
  const std::int32_t result = loop_->LoadSockets(dg_port, s_port, max_instances, binding);
  // On failure the settings are untouched and sockets_loaded stays false, so a later call binds
  // again.
  if (result != 0) return result;

  Locked lock(*this);
  settings_.dg_port = binding.dg_port;
  settings_.s_port = binding.s_port;
  settings_.dg_instance = binding.dg_instance;
  settings_.s_instance = binding.s_instance;
  // The second instance of a node named PC1 is PC12.
  if (binding.s_instance != 0) {
    // Instance 1 appends "2", instance 2 appends "3".
    settings_.net_name =
        FitText(settings_.net_name + std::to_string(binding.s_instance + 1), kMaxNameLen);
  }
  log_.Info(kRoutine, "Connected okay. HomeName = " + settings_.host_name +
                          " NetName = " + settings_.net_name +
                          " Streamed Instance = " + std::to_string(binding.s_instance) +
                          " Streamed Port = " + std::to_string(binding.s_port) +
                          " DG Instance = " + std::to_string(binding.dg_instance) +
                          " DG Port = " + std::to_string(binding.dg_port));
  log_.Detail(kRoutine, [&] {
    return "Setup Async Listening TCP SS (Streamed) Port = " + std::to_string(binding.s_port) +
           " SS Msg = 1281 and UDP DG (DataGram) Port =  " + std::to_string(binding.dg_port) +
           " DG Msg = 1296";
  });
  // Listen comes last, after the bound ports and net name are stored, so nothing read from the
  // sockets is answered with the ports that were only asked for.
  settings_.sockets_loaded = true;
  loop_->Listen();
  return 0;
}

// Returns -48 when the loop is not active; otherwise it only posts the close-down, and
// WaitForCallbackThread is what waits for the thread to end.
std::int32_t Transport::NetCloseCallBackWindow() {
  constexpr std::string_view kRoutine = "NetCloseCallBackWindow";
  if (!Active()) {
    log_.Detail(kRoutine, [] { return std::string("NetCloseCallBackWindow already closed"); });
    return -48;
  }
  log_.Detail(kRoutine, [] { return std::string("Closing NetCloseCallBackWindow."); });
  loop_->PostCloseDown();
  return 0;
}

void Transport::WaitForCallbackThread() { loop_->Join(); }

void Transport::RunTicks(int count) { loop_->RunTicks(count); }

void Transport::RunQueuedWork() {
  // Each round waits until the loop reaches an empty job queued behind earlier work; the second
  // round also covers work queued while the first ran.
  for (int round = 0; round < 2; ++round) loop_->RunOnLoop([] {});
}

// Runs on each start, so after a restart the first acknowledgement round again comes 31 ticks
// later and the first full resend 1201 ticks later.
void Transport::OnLoopStarted() {
  Locked lock(*this);
  log_.Info("CallBackWindowSrc", "Being called - will open (NetMainWindow)");
  ResetRetryIntervalLocked();
  countdowns_.acknowledge = kAcknowledgeTicks;
  countdowns_.cycle = kCycleTicks;
}

void Transport::OnPacket(std::string_view label, std::span<const std::uint8_t> packet,
                         platform::Ipv4 from) {
  n_acceptNewMsg(label, packet, from);
}

// Every countdown loses one per tick under the lock; one that reaches zero or below runs its work
// and is reloaded, so with a retry interval of 1000 the ICanDo retry comes every 11 ticks.
void Transport::OnTick() {
  Locked lock(*this);
  ++ticks_;
  CloseIdleSendingSocketsLocked();
  ReconnectLocked();
  if (no_network_) AnnounceWhenNetworkComesLocked();
  --countdowns_.retry;
  --countdowns_.acknowledge;
  --countdowns_.cycle;
  if (countdowns_.retry <= 0) {
    SendICanDoToInactiveServicesLocked();
    countdowns_.retry = RetryTicks(retry_interval_);
  }
  if (countdowns_.acknowledge <= 0) {
    SendAcknowledgesLocked();
    CheckForResendsLocked();
    countdowns_.acknowledge = kAcknowledgeTicks;
  }
  if (countdowns_.cycle <= 0) {
    log_.Info("CallBackWindowSrc", "Half Hour Timer. Will resend all ICanDo Packets.");
    ReSendCanDoPacketsLocked();
    countdowns_.cycle = kCycleTicks;
  }
}

void Transport::OnCloseDown() {
  Locked lock(*this);
  if (log_.LogOn()) {
    log_.Error("CallBackWindowSrc",
               "Information: Got Event:CloseDown - will close down the DLL process.");
  }
  // Emptying the local services first is what leaves the goodbye without services.
  q_local_services_.clear();
  // The goodbye: an answer-only announcement that lists no services. A node
  // that never opened its sockets was never heard of, and says nothing: it
  // shares its identity with the copy that holds the ports, which is running.
  if (settings_.sockets_loaded) SendBroadcastLocked(kICanDoBack, kBroadcastPlain);
  NetCloseAllLocked();
  settings_.shut_down = true;
}

void Transport::OnLoopEnded() {
  Locked lock(*this);
  // Clearing active lets WindowLoaderSrc start the loop again.
  settings_.active = false;
  log_.Info("CallBackWindowSrc", "Wirelay Call Back Window Closed.");
}

void Transport::ResetRetryIntervalLocked() {
  // The caller must hold the lock; the retry countdown restarts from the new interval.
  retry_interval_ = settings_.inactive_service_timer;
  countdowns_.retry = RetryTicks(retry_interval_);
}

}  // namespace wirelay
