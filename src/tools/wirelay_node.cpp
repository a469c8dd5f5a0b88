// wirelay-node: runs one transport node for administrators and tests. It
// offers the given services and prints a line whenever the servers of one of
// them change, until it is interrupted. It can send packets to a peer's
// service and print the packets it receives.
#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/event_queue.h"
#include "platform/ini_key_value_store.h"
#include "platform/local_host.h"
#include "platform/xdg_paths.h"
#include "transport/system_environment.h"
#include "transport/text_8bit.h"

namespace {

// Set by the signal handlers and read by the main loop. volatile sig_atomic_t is the type a
// handler may write. main also sets it to end the loop after a refused send.
volatile std::sig_atomic_t stop_requested = 0;

void RequestStop(int) { stop_requested = 1; }

// Event codes handed to the transport in the two SERVICE records that main registers. main also
// posts kServersChanged once itself.
constexpr std::int32_t kServersChanged = 1;
constexpr std::int32_t kPacketReady = 2;

// Command-line settings. The optional transport settings stay empty unless given, so only those
// given are passed to NetOptions.
struct Options {
  std::string services;
  std::optional<std::string> dg_port, s_port, max_instances, net_name, description;
  std::vector<std::string> announce_to;
  std::int32_t time_scale = 1;
  std::string send_peer, send_service, send_text;
  long count = 1;
  long size = -1;  // -1: the text
  long timeout_seconds = 120;
  // 0 sends the whole --count back to back in one pass of the main loop.
  long interval_ms = 0;
  bool print_received = false;
  std::vector<std::string> transport_arguments;  // the log switches
};

void Usage() {
  std::fprintf(stderr,
               "usage: wirelay-node --service NAME[,NAME...] [--dg-port N] [--s-port N]\n"
               "                    [--max-instances N] [--netname NAME] [--description TEXT]\n"
               "                    [--announce-to ADDRESS[,ADDRESS...]] [--time-scale N]\n"
               "                    [--send PEER:SERVICE TEXT [--count N] [--size BYTES]\n"
               "                     [--interval-ms MS]]\n"
               "                    [--timeout SECONDS] [--print-received]\n"
               "                    [/netdlllog | /netdlllogall | /netdlllogerrors ...]\n");
}

// Splits a comma list into strings the caller keeps.
std::vector<std::string> CommaList(std::string_view text) {
  const std::vector<std::string_view> pieces = wirelay::SplitCommas(text);
  return {pieces.begin(), pieces.end()};
}

// Prints a reason and returns nullopt on any bad or missing option; main then prints the usage.
// value() moves i past a value only when one exists, so the && never reads beyond argv.
std::optional<Options> Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    std::optional<std::string> v;
    if (arg == "--service" && (v = value())) {
      o.services = *v;
    } else if (arg == "--dg-port" && (v = value())) {
      o.dg_port = v;
    } else if (arg == "--s-port" && (v = value())) {
      o.s_port = v;
    } else if (arg == "--max-instances" && (v = value())) {
      o.max_instances = v;
    } else if (arg == "--netname" && (v = value())) {
      o.net_name = v;
    } else if (arg == "--description" && (v = value())) {
      o.description = v;
    } else if (arg == "--announce-to" && (v = value())) {
      o.announce_to = CommaList(*v);
    } else if (arg == "--time-scale" && (v = value())) {
      o.time_scale = std::atoi(v->c_str());
      if (o.time_scale < 1 || o.time_scale > 10000) {
        std::fprintf(stderr, "wirelay-node: --time-scale must be from 1 to 10000\n");
        return std::nullopt;
      }
    } else if (arg == "--send" && i + 2 < argc) {
      const std::string target = argv[++i];
      o.send_text = argv[++i];
      const std::size_t colon = target.find(':');
      // Refuses an empty peer (":svc", colon at 0) or an empty service ("host:", colon + 1 equals
      // the size). Only the first colon splits, so "a:b:c" gives peer "a" and service "b:c".
      if (colon == std::string::npos || colon == 0 || colon + 1 == target.size()) {
        std::fprintf(stderr, "wirelay-node: --send wants PEER:SERVICE, not %s\n", target.c_str());
        return std::nullopt;
      }
      o.send_peer = target.substr(0, colon);
      o.send_service = target.substr(colon + 1);
    } else if (arg == "--count" && (v = value())) {
      o.count = std::atol(v->c_str());
      if (o.count < 1) {
        std::fprintf(stderr, "wirelay-node: --count must be at least 1\n");
        return std::nullopt;
      }
    } else if (arg == "--size" && (v = value())) {
      o.size = std::atol(v->c_str());
      if (o.size < 0 || o.size > static_cast<long>(wirelay::kMaxBinData)) {
        std::fprintf(stderr, "wirelay-node: --size must be from 0 to %zu\n", wirelay::kMaxBinData);
        return std::nullopt;
      }
    } else if (arg == "--interval-ms" && (v = value())) {
      o.interval_ms = std::atol(v->c_str());
    } else if (arg == "--timeout" && (v = value())) {
      o.timeout_seconds = std::atol(v->c_str());
    } else if (arg == "--print-received") {
      o.print_received = true;
    } else if (arg.starts_with("/") || arg.starts_with("--net") || arg.starts_with("--wirelay")) {
      o.transport_arguments.push_back(arg);
    } else {
      std::fprintf(stderr, "wirelay-node: unknown or incomplete option %s\n", arg.c_str());
      return std::nullopt;
    }
  }
  if (o.services.empty()) {
    std::fprintf(stderr, "wirelay-node: --service is required\n");
    return std::nullopt;
  }
  return o;
}

// What the node knows of one peer's service.
struct Seen {
  // From the service record's ACTIVE; net_name and ip come from the node record.
  bool active = false;
  std::string net_name;
  std::string ip;
};
using Key = std::tuple<std::string, std::array<std::uint8_t, wirelay::NetID::kSize>>;

// Returns the watched services' current servers, keyed by service name and node id bytes, so one
// service on two nodes gives two entries. The map's order sorts the reports by name, then id.
std::map<Key, Seen> Snapshot(const wirelay::Transport& transport,
                             const std::vector<std::string>& services) {
  // The two tables are read one after the other while announcements change
  // them. A node is listed before its services, so reading the services
  // first finds each one's node; one whose node went meanwhile is left out
  // rather than reported without a name. Nodes are found by identity, not
  // by a walk.
  const auto peer_services = transport.PeerServices();
  const auto nodes = transport.PeerNodes();
  std::map<std::array<std::uint8_t, wirelay::NetID::kSize>, const wirelay::NetIdRecord*> by_id;
  // Pointers into nodes, which lives until return, so they stay valid for the loop below.
  for (const auto& n : nodes) by_id[n.NETID.Bytes()] = &n;
  std::map<Key, Seen> seen;
  for (const wirelay::NetServiceRecord& s : peer_services) {
    // Keeps only exact names from --service.
    if (std::find(services.begin(), services.end(), s.SERVICENAME) == services.end()) continue;
    const auto node = by_id.find(s.NETID.Bytes());
    if (node == by_id.end()) continue;
    seen[{s.SERVICENAME, s.NETID.Bytes()}] =
        Seen{s.ACTIVE, node->second->UNIQUENETNAME, platform::DottedIpv4(node->second->IP)};
  }
  return seen;
}

// Prints "change service netname ip" and flushes, so a reader of a pipe sees each line at once.
void Report(const char* change, const Key& key, const Seen& s) {
  std::printf("%s %s %s %s\n", change, std::get<0>(key).c_str(), s.net_name.c_str(), s.ip.c_str());
  std::fflush(stdout);
}

// The outgoing packet list's length. After the last send, main takes 0 as every packet
// acknowledged.
std::uint32_t QueuedPackets(wirelay::Transport& t) {
  return wirelay::ReadOurNetStats(t).tables.qOutGoingPacketsList;
}

// Asks for the servers of the service and matches the peer by exact NETNAME.
bool PeerOffers(wirelay::Transport& t, const std::string& peer, const std::string& service) {
  std::vector<wirelay::ServerRecord> servers;
  t.NetGetServer(wirelay::kServiceRecordSize, {service, 0, 0, 0}, servers);
  return std::any_of(servers.begin(), servers.end(),
                     [&](const wirelay::ServerRecord& s) { return s.NETNAME == peer; });
}

// Sends packet number `i`; false with a message when it is refused.
bool SendOne(wirelay::Transport& t, const Options& o, long i) {
  wirelay::PACKET p;
  p.TONETNAME = o.send_peer;
  p.SERVICENAME = o.send_service;
  // COMMAND carries the packet's sequence number, starting from 0.
  p.COMMAND = static_cast<std::int32_t>(i);
  // With --size the body is that many 'x' bytes, otherwise the text. For example, --size 3 sends
  // "xxx" whatever TEXT was.
  p.BINDATA = o.size < 0 ? o.send_text : std::string(static_cast<std::size_t>(o.size), 'x');
  p.BINDATALEN = static_cast<std::int32_t>(p.BINDATA.size());
  const std::int32_t result = t.NetASend(wirelay::kPacketRecordSize, p);
  if (result != 0) {
    std::fprintf(stderr, "wirelay-node: packet %ld not sent: %s\n", i, t.NetErrorStr(result).c_str());
    return false;
  }
  return true;
}

// Collects every packet waiting, printing each when asked to.
void Collect(wirelay::Transport& t, bool print) {
  wirelay::PACKET p;
  // Receives until NetReceive returns non-zero, which ends the drain.
  while (t.NetReceive(wirelay::kPacketRecordSize, p) == 0) {
    if (print) {
      std::printf("received %s %s %d %d\n", p.FROMNETNAME.c_str(), p.SERVICENAME.c_str(),
                  p.COMMAND, p.BINDATALEN);
    }
    // Each receive starts from an empty packet.
    p = wirelay::PACKET{};
  }
  std::fflush(stdout);
}

// NetOptions takes a writable buffer. The value is padded with spaces to at least 100 characters,
// so "5000" becomes "5000" plus 96 spaces; a longer value is kept whole.
bool SetOption(wirelay::Transport& t, std::int32_t code, const std::string& value,
               const char* what) {
  std::string buffer = value;
  buffer.resize(std::max<std::size_t>(value.size(), 100), ' ');
  if (t.NetOptions(code, std::span<char>(buffer.data(), buffer.size())) != 0) {
    std::fprintf(stderr, "wirelay-node: bad %s: %s\n", what, value.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = Parse(argc, argv);
  if (!options) {
    Usage();
    return 2;
  }
  platform::IniKeyValueStore identity(platform::IdentityFile(), "GUID");
  platform::SystemLocalHost host;
  wirelay::ScaledClock clock(options->time_scale);

  wirelay::TransportEnvironment environment = wirelay::SystemEnvironment(argc, argv, identity, host);
  // The log switches only: the tool's own options are no concern of the transport.
  environment.arguments = options->transport_arguments;
  environment.clock = &clock;
  // One tick per second of scaled time, plus 1 ms so the period is never zero. Scale 1 gives 1001
  // ms, scale 1000 gives 2 ms, and scale 10000 gives 0 + 1 = 1 ms.
  environment.tick_period = std::chrono::milliseconds(1000 / options->time_scale + 1);
  wirelay::Transport transport(std::move(environment));

  // Stops at the first setting NetOptions refuses, after SetOption has printed which one. Every
  // setting is applied before any service starts.
  if ((options->dg_port && !SetOption(transport, wirelay::kNetSetDgPort, *options->dg_port, "--dg-port")) ||
      (options->s_port && !SetOption(transport, wirelay::kNetSetSPort, *options->s_port, "--s-port")) ||
      (options->max_instances &&
       !SetOption(transport, wirelay::kNetSetMaxInstances, *options->max_instances, "--max-instances")) ||
      (options->net_name && !SetOption(transport, wirelay::kNetSetNetName, *options->net_name, "--netname")) ||
      (options->description &&
       !SetOption(transport, wirelay::kNetSetTempDescription, *options->description, "--description"))) {
    return 2;
  }
  transport.SetExtraAnnounceAddresses(options->announce_to);

  // Installed after setup, so an interrupt during setup ends the process in the default way.
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);

  platform::EventQueue events;
  // Offers the --service list as given; packets for it are reported to this thread's queue as
  // kPacketReady.
  const wirelay::SERVICE service{options->services, events.thread_number(), kPacketReady,
                                 wirelay::kServiceStart};
  if (const std::int32_t result = transport.NetSetService(wirelay::kServiceRecordSize, service);
      result != 0) {
    std::fprintf(stderr, "wirelay-node: could not start: %s\n", transport.NetErrorStr(result).c_str());
    return 1;
  }
  // A record with an empty service name; the changes it subscribes to arrive as kServersChanged.
  const wirelay::SERVICE subscription{"", events.thread_number(), kServersChanged, wirelay::kServiceStart};
  transport.NetNotify(wirelay::kServiceRecordSize, subscription);
  // Peers may have answered the first announcement before the subscription
  // was in place: look once now.
  events.Post(kServersChanged);
  const wirelay::NetID id = transport.LocalNetID();
  std::printf("started %s ports %u/%u\n", transport.NetName().c_str(), id.SPORT, id.DGPORT);
  std::fflush(stdout);

  const std::vector<std::string> services = CommaList(options->services);
  std::map<Key, Seen> known;
  // Only --send sets a peer, so without it the node just watches and never times out.
  const bool sending = !options->send_peer.empty();
  bool found = false;
  long sent_count = 0;
  bool sent = false;
  int exit_code = 0;
  const auto interval = std::chrono::milliseconds(options->interval_ms);
  auto next_send = std::chrono::steady_clock::now();
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options->timeout_seconds);
  while (stop_requested == 0) {
    if (sending) {
      // Once the peer has been seen offering the service, it is not asked again.
      found = found || PeerOffers(transport, options->send_peer, options->send_service);
      // Sends every packet now due. next_send starts at the loop's start and grows by the
      // interval, so at 100 ms a pass that comes 350 ms late sends three or four at once to catch
      // up.
      while (found && !sent && std::chrono::steady_clock::now() >= next_send) {
        if (!SendOne(transport, *options, sent_count)) {
          exit_code = 1;
          stop_requested = 1;
          break;
        }
        next_send += interval;
        // count is at least 1, so equality is always reached.
        if (++sent_count == options->count) {
          sent = true;
          std::printf("sent %ld to %s:%s\n", sent_count, options->send_peer.c_str(),
                      options->send_service.c_str());
          std::fflush(stdout);
        }
      }
      // With --print-received the node stays up to keep printing arrivals after the
      // acknowledgement.
      if (sent && QueuedPackets(transport) == 0) {
        std::printf("acknowledged %ld\n", options->count);
        std::fflush(stdout);
        if (!options->print_received) break;
      }
      // The deadline is checked only while sending; a node without --send runs until it is
      // interrupted.
      if (std::chrono::steady_clock::now() > deadline) {
        std::fprintf(stderr, "wirelay-node: %s within %lds\n",
                     found ? "not every packet was acknowledged" : "the peer was not found",
                     options->timeout_seconds);
        exit_code = 1;
        break;
      }
    }
    // A short wait while sending, so sends and the deadline are checked often. Otherwise 200 ms,
    // which bounds how soon a signal is noticed.
    const auto event = events.Take(std::chrono::milliseconds(sending ? 2 : 200));
    if (!event) continue;
    if (*event == kPacketReady) {
      Collect(transport, options->print_received);
      continue;
    }
    // One look serves every change already reported: a burst of changes
    // costs one comparison, not one per change.
    bool packets = false;
    // Drains every event already queued. A packet event met here is remembered, so its packets are
    // collected after the comparison.
    while (const auto more = events.Take(std::chrono::milliseconds(0))) {
      packets = packets || *more == kPacketReady;
    }
    const auto now = Snapshot(transport, services);
    for (const auto& [key, s] : now) {
      const auto before = known.find(key);
      if (before == known.end()) {
        // A server new to the node is "added" if it is active; one first seen inactive is reported
        // "inactive".
        Report(s.active ? "added" : "inactive", key, s);
      } else if (before->second.active != s.active) {
        Report(s.active ? "active" : "inactive", key, s);
      }
    }
    // Also reports servers whose node record went, since Snapshot leaves those out.
    for (const auto& [key, s] : known) {
      if (!now.contains(key)) Report("gone", key, s);
    }
    known = now;
    if (packets) Collect(transport, options->print_received);
  }
  // Closes the transport's callback loop and waits for its thread before printing "stopped".
  transport.NetCloseCallBackWindow();
  transport.WaitForCallbackThread();
  std::printf("stopped\n");
  return exit_code;
}
