/*
 * Runs the transport's network I/O on one asio io_context, driven by a thread of its own. It
 * serves a UDP socket for announcements, a TCP listener whose accepted streams are cut into
 * packets, outgoing TCP connections written with gathered sendmsg calls, one-shot TCP sends, and a
 * periodic tick. Whatever it receives or learns is passed to Events from the loop thread. Other
 * threads reach the loop by posting work, and RunOnLoop waits for that work. Start runs the
 * thread, LoadSockets binds the sockets, and Listen then arms their reads. SendDatagram writes
 * through the saved descriptor rather than through the loop.
 */
#include "transport/callback_loop.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/socket_errors.h"
#include "transport/byte_order.h"
#include "transport/wire_constants.h"

namespace wirelay {
namespace {

// Accepted connections take message numbers from kFirstAcceptedMessage up to this, kMaxAccepted
// numbers in all. If the first were 1000 and the maximum 64, they would run from 1000 to 1063.
constexpr std::uint32_t kLastAcceptedMessage =
    CallbackLoop::kFirstAcceptedMessage + CallbackLoop::kMaxAccepted - 1;

// Maps an asio error's value through SocketErrorNumber, so its codes match those taken from errno.
std::int32_t ErrorNumber(const std::error_code& ec) {
  return platform::SocketErrorNumber(ec.value());
}

}  // namespace

CallbackLoop::CallbackLoop(const Log& log, NetCounters& counters, Events& events,
                           ErrorText error_text, std::chrono::milliseconds tick_period)
    : log_(log),
      counters_(counters),
      events_(events),
      error_text_(std::move(error_text)),
      tick_period_(tick_period) {}

// A running loop is stopped by a job posted to itself, so the stop falls between handlers. Only
// after the join are the sockets closed here, when no handler can still touch them.
CallbackLoop::~CallbackLoop() {
  if (running_) {
    asio::post(io_, [this] {
      work_.reset();
      io_.stop();
    });
  }
  Join();
  CloseSockets();
}

std::int32_t CallbackLoop::Start() {
  // A running loop is left alone and 0 is returned.
  if (running_) return 0;
  // A std::thread that is still joinable cannot be assigned to, so a thread left from an earlier
  // loop is joined first.
  Join();  // a loop that closed down earlier
  // Shared with the thread, which may still be inside set_value() when this
  // one returns.
  auto started = std::make_shared<std::promise<void>>();
  std::future<void> ready = started->get_future();
  closing_ = false;
  // restart is needed after a stop before run may be called again. The work guard keeps run from
  // returning while the queue is empty.
  io_.restart();
  work_.emplace(asio::make_work_guard(io_));
  try {
    thread_ = std::thread([this, started] { Run(started); });
  } catch (const std::system_error&) {
    log_.Info("WindowLoaderSrc", "Error. Could not create a new thread.");
    work_.reset();
    return -49;
  }
  // Waits until Run has set running_ and armed the tick, so running_ is true once Start returns 0.
  ready.wait();
  return 0;
}

void CallbackLoop::Run(const std::shared_ptr<std::promise<void>>& started) {
  running_ = true;
  tick_.emplace(io_);
  events_.OnLoopStarted();
  ArmTick();
  // Set after OnLoopStarted and the first tick, so Start's caller sees both done.
  started->set_value();
  io_.run();
  tick_.reset();
  // Cleared only after run has returned, so RunOnLoop's wait notices a loop that ended without
  // taking its work.
  running_ = false;
  events_.OnLoopEnded();
}

void CallbackLoop::PostCloseDown() {
  // A second request is ignored until Start clears closing_ again.
  if (closing_.exchange(true)) return;
  asio::post(io_, [this] { DoCloseDown(); });
}

void CallbackLoop::Join() {
  // A thread cannot join itself, so that case is skipped and the loop's own thread can still call
  // Join.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

// Runs on the loop. Events hears of the close while the sockets still exist. The tick is
// cancelled, so its handler gets an error and does not rearm, and only then does run stop.
void CallbackLoop::DoCloseDown() {
  events_.OnCloseDown();
  CloseSockets();
  if (tick_) tick_->cancel();
  work_.reset();
  io_.stop();
}

void CallbackLoop::RunTicks(int count) {
  // When the loop is not running, no ticks are run, rather than running them on the caller's
  // thread as RunOnLoop would.
  if (!running_ || count <= 0) return;
  RunOnLoop([this, count] {
    for (int i = 0; i < count; ++i) Tick();
  });
}

// Runs the work inline when the loop is not running, or when the caller is the loop thread, which
// would otherwise wait on itself. Otherwise it posts the work and checks every 50 ms; it returns
// false only when the loop ended without taking the work.
bool CallbackLoop::RunOnLoop(const std::function<void()>& work) {
  if (!running_ || thread_.get_id() == std::this_thread::get_id()) {
    work();
    return true;
  }
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  // A loop that ends first never runs it; the flag keeps a later run of the
  // same queue from doing work its caller gave up on.
  auto claimed = std::make_shared<std::atomic<bool>>(false);
  asio::post(io_, [work, done, claimed] {
    // Whoever flips claimed first owns the work. done is set either way, so the future completes
    // whenever the job runs.
    if (!claimed->exchange(true)) work();
    done->set_value();
  });
  while (finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (!running_) {
      // The caller wins the claim, so a later run of the queued job skips the work.
      if (!claimed->exchange(true)) return false;
      finished.wait();  // the loop took it before it ended
      return true;
    }
  }
  return true;
}

void CallbackLoop::Tick() {
  ++ticks_;
  CloseSilentConnections();
  events_.OnTick();
}

void CallbackLoop::CloseSilentConnections() {
  // Gathered first because CloseConnection erases from the map being walked.
  std::vector<std::uint32_t> silent;
  for (const auto& [message, c] : accepted_) {
    // Closes a connection that has not sent a whole packet within kFirstPacketTicks ticks of being
    // accepted. With a limit of 5, one accepted at tick 10 is closed on tick 15.
    if (!c.whole_packet_seen && ticks_ - c.accepted_tick >= kFirstPacketTicks) {
      silent.push_back(message);
    }
  }
  for (std::uint32_t message : silent) {
    log_.Error("SS_AsyncRead", "Closing a connection that sent no packet. IP = " +
                                   platform::DottedIpv4(accepted_.at(message).from) +
                                   " Message = " + std::to_string(message));
    CloseConnection(message);
  }
}

void CallbackLoop::CloseIdlestConnection() {
  // last_active is a counter raised on accept and on each read, not a time, so the smallest value
  // marks the connection heard from least recently.
  const auto idlest = std::min_element(
      accepted_.begin(), accepted_.end(),
      [](const auto& a, const auto& b) { return a.second.last_active < b.second.last_active; });
  if (idlest == accepted_.end()) return;
  log_.Error("SS_AsyncAccept", "All connections in use. Closing the one idle longest. IP = " +
                                   platform::DottedIpv4(idlest->second.from) +
                                   " Message = " + std::to_string(idlest->first));
  CloseConnection(idlest->first);
}

void CallbackLoop::ArmTick() {
  // Without a period only RunTicks moves the timed work on.
  if (tick_period_ == std::chrono::milliseconds::zero()) return;
  tick_->expires_after(tick_period_);
  tick_->async_wait([this](const std::error_code& ec) {
    // A cancelled timer ends the chain of ticks.
    if (ec) return;
    Tick();
    ArmTick();
  });
}

// Binds the UDP socket at dg_port, or at the next free port above it, and the TCP listener the
// same way from s_port. binding records the ports chosen and how many steps up each went. Returns
// 0 or a socket error number; it returns -3 once max_instances datagram ports were busy. For
// example, dg_port 5000 with max_instances 3 tries 5000, 5001 and 5002, then returns -3.
std::int32_t CallbackLoop::LoadSockets(std::uint16_t dg_port, std::uint16_t s_port,
                                       std::int32_t max_instances, Binding& binding) {
  constexpr std::string_view kRoutine = "LoadWirelaySockets";
  std::error_code ec;
  asio::ip::udp::socket dg(io_);
  dg.open(asio::ip::udp::v4(), ec);
  if (ec) {
    log_.Error(kRoutine, "The DG socket has not been created. Error " +
                             std::to_string(ErrorNumber(ec)) + " " + error_text_(ErrorNumber(ec)));
    return ErrorNumber(ec);
  }
  binding.dg_instance = 0;
  binding.dg_port = dg_port;
  for (;;) {
    if (binding.dg_instance >= max_instances) {
      log_.Error(kRoutine, "Error: Max Instances Reached! Up to " + std::to_string(max_instances) +
                               " instances are allowed");
      return -3;
    }
    dg.bind({asio::ip::address_v4::any(), binding.dg_port}, ec);
    // Any result other than address-in-use ends the search, success included. At port 65535 the
    // search stops rather than wrapping.
    if (ec != asio::error::address_in_use || binding.dg_port == 65535) break;
    ++binding.dg_port;
    ++binding.dg_instance;
  }
  if (ec) {
    log_.Error(kRoutine, "DG socket could not bind. Error " + std::to_string(ErrorNumber(ec)) +
                             " " + error_text_(ErrorNumber(ec)));
    return ErrorNumber(ec);
  }
  // Extra announcement addresses may be another network's broadcast address.
  dg.set_option(asio::socket_base::broadcast(true), ec);
  // Every node answers every start-up announcement at once: a large office
  // starting together sends each node hundreds of replies in one burst.
  dg.set_option(asio::socket_base::receive_buffer_size(kReceiveBuffer), ec);
  // A refused buffer size is logged but does not stop the loading.
  if (ec) {
    log_.Error(kRoutine, "Error setting the DG receive buffer " + std::to_string(ErrorNumber(ec)) +
                             " " + error_text_(ErrorNumber(ec)));
  }
  dg.non_blocking(true, ec);

  std::optional<asio::ip::tcp::acceptor> ss;
  binding.s_instance = 0;
  binding.s_port = s_port;
  for (;;) {
    // A socket whose bind failed may try the next port; one that is bound
    // may not.
    if (!ss) {
      ss.emplace(io_);
      ss->open(asio::ip::tcp::v4(), ec);
      if (ec) {
        log_.Error(kRoutine, "Streamed Socket Not created. Error " +
                                 std::to_string(ErrorNumber(ec)) + " " +
                                 error_text_(ErrorNumber(ec)));
        return ErrorNumber(ec);
      }
      // Lets a restarted node take its port back while old connections
      // linger; two listeners still cannot share a port.
      ss->set_option(asio::socket_base::reuse_address(true), ec);
    }
    ss->bind({asio::ip::address_v4::any(), binding.s_port}, ec);
    const bool bound = !ec;
    // With the reuse option two nodes starting together may both bind a
    // port; only the first to listen keeps it, and the other moves on.
    if (bound) ss->listen(5, ec);
    // Busy at bind or at listen both move on to the next port. A listener that had bound is
    // dropped, so a fresh, unbound socket makes the next try.
    if (ec == asio::error::address_in_use && binding.s_port != 65535) {
      if (bound) ss.reset();
      ++binding.s_port;
      ++binding.s_instance;
      continue;
    }
    if (!ec) break;
    if (bound) {
      log_.Error(kRoutine, "Error listen = " + std::to_string(ErrorNumber(ec)) + " " +
                               error_text_(ErrorNumber(ec)));
    } else {
      log_.Error(kRoutine, "Error could not bind streamed socket. Error " +
                               std::to_string(ErrorNumber(ec)) + " " + std::to_string(AF_INET) +
                               "|0000|" + std::to_string(htons(binding.s_port)) + " " +
                               error_text_(ErrorNumber(ec)));
    }
    return ErrorNumber(ec);
  }
  ss->non_blocking(true, ec);

  // The members are set only once both sockets are ready, so a failure above stores neither.
  dg_.emplace(std::move(dg));
  ss_.emplace(std::move(*ss));
  // Kept apart so SendDatagram can send without touching dg_.
  dg_fd_ = dg_->native_handle();
  return 0;
}

// Arms the first reads on the loop thread.
void CallbackLoop::Listen() {
  asio::post(io_, [this] {
    ArmDatagramRead();
    ArmAccept();
  });
}

void CallbackLoop::CloseSockets() {
  // Cleared first, so a SendDatagram from then on gets ENOTSOCK. Clearing the two maps drops their
  // sockets with them.
  dg_fd_ = -1;
  std::error_code ignored;
  if (dg_) dg_->close(ignored);
  if (ss_) ss_->close(ignored);
  dg_.reset();
  ss_.reset();
  accepted_.clear();
  accepted_count_ = 0;
  outgoing_.clear();
}

// The address is already in network order and goes straight into s_addr; only the port is
// converted. Returns 0, a socket error number, or -10 when fewer bytes went out than were given.
std::int32_t CallbackLoop::SendDatagram(platform::Ipv4 to, std::uint16_t port,
                                        std::span<const std::uint8_t> bytes) const {
  const int fd = dg_fd_;
  if (fd < 0) return platform::SocketErrorNumber(ENOTSOCK);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = to;
  address.sin_port = htons(port);
  const ssize_t sent = ::sendto(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (sent < 0) return platform::SocketErrorNumber(errno);
  counters_.BYTESSENT += static_cast<std::uint32_t>(sent);
  return static_cast<std::size_t>(sent) == bytes.size() ? 0 : -10;
}

// Opens a fresh TCP connection, writes the bytes once, and reports the failing stage through
// failed; success reports nothing. The shared OneShot keeps the socket, the timer and the bytes
// alive for as long as any handler holds it.
void CallbackLoop::SendOnce(platform::Ipv4 to, std::uint16_t port, std::vector<std::uint8_t> bytes,
                            OneShotFailed failed) {
  struct OneShot {
    explicit OneShot(asio::io_context& io) : socket(io), deadline(io) {}
    asio::ip::tcp::socket socket;
    asio::steady_timer deadline;
    std::vector<std::uint8_t> bytes;
    OneShotFailed failed;
    bool timed_out = false;
  };
  auto shot = std::make_shared<OneShot>(io_);
  shot->bytes = std::move(bytes);
  shot->failed = std::move(failed);
  asio::post(io_, [this, shot, to, port] {
    std::error_code ec;
    shot->socket.open(asio::ip::tcp::v4(), ec);
    if (ec) {
      shot->failed({OneShotStage::Create, ErrorNumber(ec), -1, 0});
      return;
    }
    shot->deadline.expires_after(std::chrono::seconds(3));
    // If the connect is still pending after 3 s, the cancel completes it with an error; timed_out
    // makes that error read as ETIMEDOUT.
    shot->deadline.async_wait([shot](const std::error_code& error) {
      if (error) return;
      shot->timed_out = true;
      std::error_code ignored;
      shot->socket.cancel(ignored);
    });
    const asio::ip::tcp::endpoint peer(asio::ip::address_v4(ntohl(to)), port);
    shot->socket.async_connect(peer, [this, shot](const std::error_code& error) {
      // Cancelled on every outcome, so the timer never cancels a socket that is already writing.
      shot->deadline.cancel();
      const int fd = shot->socket.native_handle();
      if (error) {
        const std::int32_t code =
            shot->timed_out ? platform::SocketErrorNumber(ETIMEDOUT) : ErrorNumber(error);
        shot->failed({OneShotStage::Connect, code, fd, 0});
        return;
      }
      asio::async_write(shot->socket, asio::buffer(shot->bytes),
                        [this, shot, fd](const std::error_code& write_error, std::size_t sent) {
                          // Counts the bytes sent even when the write failed part way.
                          counters_.BYTESSENT += static_cast<std::uint32_t>(sent);
                          if (write_error) {
                            shot->failed({OneShotStage::Write, ErrorNumber(write_error), fd, sent});
                          } else if (sent != shot->bytes.size()) {
                            shot->failed({OneShotStage::Write, -10, fd, sent});
                          }
                        });
    });
  });
}

void CallbackLoop::ArmDatagramRead() {
  if (!dg_) return;
  // Only waits for readability; ReadDatagrams does the reading.
  dg_->async_wait(asio::socket_base::wait_read, [this](const std::error_code& ec) {
    if (ec) return;  // closed
    ReadDatagrams();
  });
}

// Readiness is reported once per burst: every waiting datagram is read, a
// turn at a time so streams and ticks are served meanwhile.
void CallbackLoop::ReadDatagrams() {
  // At most 64 datagrams per turn; a full turn posts itself again, so other handlers run before
  // the next 64.
  constexpr int kPerTurn = 64;
  for (int i = 0; i < kPerTurn; ++i) {
    if (!dg_) return;
    // false means nothing is left or a hard error came, so it waits for readiness again.
    if (!ReadDatagram()) {
      ArmDatagramRead();
      return;
    }
  }
  asio::post(io_, [this] { ReadDatagrams(); });
}

bool CallbackLoop::ReadDatagram() {
  constexpr std::string_view kRoutine = "CallBackWindowClientCallBack";
  log_.Detail(kRoutine, [] {
    return std::string("Received Event:DG_READ:FD_READ - ICanDo or ICanDoBack Message");
  });
  std::array<std::uint8_t, kMaxDatagram> buffer{};
  sockaddr_in from{};
  socklen_t from_size = sizeof from;
  // MSG_TRUNC reports the real size of a datagram too long for the buffer.
  const ssize_t n =
      ::recvfrom(dg_->native_handle(), buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                 reinterpret_cast<sockaddr*>(&from), &from_size);
  if (n < 0) {
    // EAGAIN ends the burst, while EINTR tries again.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
    if (errno == EINTR) return true;
    // Reports an earlier send that was refused. Reading goes on.
    if (errno == ECONNREFUSED) {
      log_.Detail(kRoutine, [] {
        return std::string(
            "Last CanDo UDP Message was unable to be delivered as the host was not listening on "
            "that port (WSAECONNRESET 10054). You will see lots of these in the logs.");
      });
      return true;
    }
    const std::int32_t code = platform::SocketErrorNumber(errno);
    log_.Error(kRoutine, "DG Accept Error = " + std::to_string(code) + "|" + error_text_(code));
    return false;
  }
  // With MSG_TRUNC, n is the datagram's full length, so an n above the buffer's size means it was
  // cut. It is dropped and reading continues.
  if (static_cast<std::size_t>(n) > buffer.size()) {
    const std::int32_t code = platform::SocketErrorNumber(EMSGSIZE);
    log_.Error(kRoutine, "DG Accept Error = " + std::to_string(code) + "|" + error_text_(code));
    return true;
  }
  log_.Detail(kRoutine, [&] {
    return "Actually from IP = " + platform::DottedIpv4(from.sin_addr.s_addr) +
           " from socket = " + std::to_string(ntohs(from.sin_port));
  });
  counters_.BYTESRECEIVED += static_cast<std::uint32_t>(n);
  // The span points into this stack buffer, which is gone once ReadDatagram returns.
  events_.OnPacket("DataGram", std::span(buffer.data(), static_cast<std::size_t>(n)),
                   from.sin_addr.s_addr);
  return true;
}

void CallbackLoop::ArmAccept() {
  if (!ss_) return;
  ss_->async_wait(asio::socket_base::wait_read, [this](const std::error_code& ec) {
    if (ec) return;
    Accept();
  });
}

// Readiness is reported once per burst of connections: all that wait are
// taken, a turn at a time so streams and ticks are served meanwhile.
void CallbackLoop::Accept() {
  constexpr std::string_view kRoutine = "SS_AsyncAccept";
  log_.Detail(kRoutine, [] { return std::string("Received Event:SS_ACCEPT ------"); });
  // At most kMaxAccepted accepts per turn; a full turn posts itself again.
  for (std::size_t i = 0; i < kMaxAccepted; ++i) {
    if (!ss_) return;
    if (!AcceptOne()) {
      ArmAccept();
      return;
    }
  }
  asio::post(io_, [this] { Accept(); });
}

bool CallbackLoop::AcceptOne() {
  constexpr std::string_view kRoutine = "SS_AsyncAccept";
  std::error_code ec;
  asio::ip::tcp::endpoint peer;
  asio::ip::tcp::socket socket(io_);
  ss_->accept(socket, peer, ec);
  if (ec) {
    // would_block and try_again are the normal end of a burst and are not logged.
    if (ec != asio::error::would_block && ec != asio::error::try_again) {
      log_.Error(kRoutine, "Accept Error - Invalid Socket " + std::to_string(ErrorNumber(ec)) +
                               "|" + error_text_(ErrorNumber(ec)));
    }
    return false;
  }
  // Peers keep their connections open while idle: a new one takes the
  // place of the one idle longest, so a full table never locks peers out.
  if (accepted_.size() >= kMaxAccepted) {
    log_.Error(kRoutine, "ERROR: Run out of avaliable Messages");
    CloseIdlestConnection();
  }
  // Every key comes from this range, and after the close above the table holds fewer than
  // kMaxAccepted entries, so the search finds a free number.
  std::uint32_t message = kFirstAcceptedMessage;
  while (message <= kLastAcceptedMessage && accepted_.contains(message)) ++message;
  socket.non_blocking(true, ec);
  // to_uint gives host order; htonl turns it into the network order that Ipv4 values hold.
  const platform::Ipv4 from = htonl(peer.address().to_v4().to_uint());
  if (log_.LogOn()) {
    log_.Info(kRoutine, "Accepted socket = " + std::to_string(socket.native_handle()) +
                            " from IP = " + platform::DottedIpv4(from) +
                            " (Remote Port = " + std::to_string(peer.port()) +
                            ") WinMsg (callback for this socket) = " + std::to_string(message));
  }
  accepted_.emplace(
      message, Connection{std::move(socket), from, PacketStream(), ticks_, ++activity_, false});
  accepted_count_ = accepted_.size();
  log_.Detail(kRoutine,
              [&] { return " records(qListeningSockets) = " + std::to_string(accepted_.size()); });
  ArmConnectionRead(message);
  return true;
}

void CallbackLoop::ArmConnectionRead(std::uint32_t message) {
  const auto it = accepted_.find(message);
  if (it == accepted_.end()) return;
  it->second.socket.async_wait(asio::socket_base::wait_read,
                               [this, message](const std::error_code& ec) {
                                 if (ec) return;
                                 ReadConnection(message);
                               });
}

// Reads what fits in the stream's free space, cuts out whole packets and rearms. The connection is
// looked up by message each time because it may have been closed meanwhile.
void CallbackLoop::ReadConnection(std::uint32_t message) {
  constexpr std::string_view kRoutine = "SS_AsyncRead";
  const auto it = accepted_.find(message);
  if (it == accepted_.end()) {
    log_.Error(kRoutine,
               "Warning: SocketDead - Got a message for a socket that is no longer in "
               "qListeningSockets.Message = " +
                   std::to_string(message));
    return;
  }
  Connection& c = it->second;
  const int fd = c.socket.native_handle();
  if (log_.LogOn()) {
    log_.Info(kRoutine,
              "Entry point. records (qListeningSockets) = " + std::to_string(accepted_.size()) +
                  " Err = 0 Event = 1 Message = " + std::to_string(message) + " size (p_wMsg) = 4");
  }
  std::error_code ec;
  const std::span<std::uint8_t> space = c.stream.FreeSpace();
  const std::size_t n = c.socket.read_some(asio::buffer(space.data(), space.size()), ec);
  if (ec == asio::error::would_block || ec == asio::error::try_again) {
    ArmConnectionRead(message);
    return;
  }
  if (ec) {
    // The peer closed the stream, or it broke: whatever whole packets came
    // before are still passed on.
    log_.Error(kRoutine, "Wirelay (Streamed) FD_CLOSE. Message = " + std::to_string(message) +
                             " Socket = " + std::to_string(fd));
    if (ec != asio::error::eof && log_.LogOn()) {
      log_.Error(kRoutine, "Received an error =  " + std::to_string(ErrorNumber(ec)) + " " +
                               error_text_(ErrorNumber(ec)) + " WSAGetSelecEvent = 32 Message = " +
                               std::to_string(message) + " Socket = " + std::to_string(fd));
    }
    // On a bad packet CutPackets closes the connection itself and returns false; otherwise it is
    // closed here.
    if (CutPackets(message, c)) CloseConnection(message);
    return;
  }
  counters_.BYTESRECEIVED += static_cast<std::uint32_t>(n);
  c.stream.Added(n);
  // Marks the connection most recently active for CloseIdlestConnection.
  c.last_active = ++activity_;
  log_.Detail(kRoutine, [&] {
    return "Wirelay (Streamed) FD_READ. Message = " + std::to_string(message) +
           " Socket = " + std::to_string(fd) + " Size  = " + std::to_string(n) +
           " Total Size = " + std::to_string(c.stream.Buffered());
  });
  // If CutPackets closed the connection, c no longer exists and must not be touched.
  if (!CutPackets(message, c)) return;
  // Readiness is reported once per burst: a read that filled the buffer may
  // have left bytes behind, so it reads on after the loop's other work.
  if (n == space.size()) {
    asio::post(io_, [this, message] { ReadConnection(message); });
  } else {
    ArmConnectionRead(message);
  }
}

// Passes each whole packet to Events, labelled with the socket's number. On a wrong version or an
// impossible length it closes the connection and returns false; otherwise it returns true.
bool CallbackLoop::CutPackets(std::uint32_t message, Connection& c) {
  constexpr std::string_view kRoutine = "SS_AsyncRead";
  const std::string label = std::to_string(c.socket.native_handle());
  const PacketStream::Next stop = c.stream.TakePackets([&](std::span<const std::uint8_t> packet) {
    // Once a whole packet arrives, the first-packet timeout no longer applies to this connection.
    c.whole_packet_seen = true;
    events_.OnPacket(label, packet, c.from);
  });
  if (stop.verdict == PacketStream::Verdict::WrongVersion) {
    log_.Error(kRoutine,
               "Error. Incompatable Wirelay DLL Packet version received on Streamed "
               "connection from IP = " +
                   platform::DottedIpv4(c.from) + " received compatability = " +
                   std::to_string(stop.value) + " should be " + std::to_string(kCompatableVersion) +
                   " Closing Socket. This is a packet sent to this machine from another "
                   "version of Wirelay or another process talking on the same port");
  } else if (stop.verdict == PacketStream::Verdict::BadLength) {
    log_.Error(kRoutine, "Error. Impossible packet length on Streamed connection from IP = " +
                             platform::DottedIpv4(c.from) +
                             " PacketLength = " + std::to_string(stop.value) + " Closing Socket.");
  } else {
    return true;
  }
  CloseConnection(message);
  return false;
}

void CallbackLoop::CloseConnection(std::uint32_t message) {
  accepted_.erase(message);
  accepted_count_ = accepted_.size();
}

// Opens a non-blocking connection on the loop under the caller's id. A failure to open or connect
// is reported through OnOutgoingClosed, success through OnOutgoingWritable. Opening again under an
// id in use replaces the old socket.
void CallbackLoop::OpenOutgoing(std::uint64_t connection, platform::Ipv4 to, std::uint16_t port) {
  asio::post(io_, [this, connection, to, port] {
    std::error_code ec;
    asio::ip::tcp::socket socket(io_);
    socket.open(asio::ip::tcp::v4(), ec);
    if (!ec) socket.non_blocking(true, ec);
    if (ec) {
      events_.OnOutgoingClosed(connection, ErrorNumber(ec));
      return;
    }
    auto& o = outgoing_.insert_or_assign(connection, Outgoing{std::move(socket)}).first->second;
    const asio::ip::tcp::endpoint peer(asio::ip::address_v4(ntohl(to)), port);
    o.socket.async_connect(peer, [this, connection](const std::error_code& error) {
      // The old socket's connect ends with operation_aborted when the socket is replaced or
      // closed. Its id may already belong to a new socket, so the result is ignored.
      if (error == asio::error::operation_aborted) return;
      const auto it = outgoing_.find(connection);
      if (it == outgoing_.end()) return;
      if (error) {
        DropOutgoing(connection, ErrorNumber(error));
        return;
      }
      it->second.connected = true;
      // Packets are gathered into large writes here already; the kernel
      // holding back a small one (an acknowledgement) only adds delay.
      std::error_code ignored;
      it->second.socket.set_option(asio::ip::tcp::no_delay(true), ignored);
      ArmOutgoingRead(connection);
      events_.OnOutgoingWritable(connection);
    });
  });
}

// Readiness is reported on changes only: a connection that was writable all
// along reports nothing, so the write is tried at once. Only a write that
// found the connection full waits, and the next ACK wakes it.
void CallbackLoop::WantWrite(std::uint64_t connection) {
  asio::post(io_, [this, connection] {
    const auto it = outgoing_.find(connection);
    // A connection still connecting writes by itself once it is connected;
    // one waiting for room is woken when there is.
    if (it == outgoing_.end() || !it->second.connected || it->second.write_armed) return;
    events_.OnOutgoingWritable(connection);
  });
}

// Erased on the loop; the socket's pending waits end with an error and their handlers return.
void CallbackLoop::CloseOutgoing(std::uint64_t connection) {
  asio::post(io_, [this, connection] { outgoing_.erase(connection); });
}

// Only one wait at a time. The flag is cleared before OnOutgoingWritable, so that call may arm a
// wait again.
void CallbackLoop::ArmOutgoingWrite(std::uint64_t connection) {
  Outgoing& o = outgoing_.at(connection);
  if (o.write_armed) return;
  o.write_armed = true;
  o.socket.async_wait(asio::socket_base::wait_write, [this, connection](const std::error_code& ec) {
    if (ec) return;
    const auto it = outgoing_.find(connection);
    if (it == outgoing_.end()) return;
    it->second.write_armed = false;
    events_.OnOutgoingWritable(connection);
  });
}

// Nothing is ever read on an outgoing connection; waiting for it to become
// readable tells when the peer closed it.
void CallbackLoop::ArmOutgoingRead(std::uint64_t connection) {
  outgoing_.at(connection)
      .socket.async_wait(asio::socket_base::wait_read, [this,
                                                        connection](const std::error_code& ec) {
        if (ec) return;
        const auto it = outgoing_.find(connection);
        if (it == outgoing_.end()) return;
        std::array<std::uint8_t, 512> discard{};
        std::error_code read_error;
        const std::size_t n = it->second.socket.read_some(asio::buffer(discard), read_error);
        // Data or would_block keep the watch going. An orderly close (eof) is reported with 0, and
        // any other failure with its number.
        if (read_error == asio::error::would_block || (!read_error && n > 0)) {
          ArmOutgoingRead(connection);
        } else {
          DropOutgoing(connection, read_error == asio::error::eof ? 0 : ErrorNumber(read_error));
        }
      });
}

// Erased before Events hears of it, so a WriteOutgoing from inside OnOutgoingClosed gets ENOTCONN.
void CallbackLoop::DropOutgoing(std::uint64_t connection, std::int32_t error) {
  outgoing_.erase(connection);
  events_.OnOutgoingClosed(connection, error);
}

// Writes as much of the first kMaxWritePieces buffers as the socket takes in one non-blocking
// sendmsg. Returns the count written and 0, or 0 and an error number. Bytes past the returned
// count were not written. A short or blocked write arms a wait, so OnOutgoingWritable comes once
// there is room.
CallbackLoop::Written CallbackLoop::WriteOutgoing(
    std::uint64_t connection, std::span<const std::span<const std::uint8_t>> pieces) {
  const auto it = outgoing_.find(connection);
  if (it == outgoing_.end() || !it->second.connected) {
    return {0, platform::SocketErrorNumber(ENOTCONN)};
  }
  std::array<iovec, kMaxWritePieces> vectors;
  // Pieces beyond kMaxWritePieces are left out of this call and out of wanted, so a full write of
  // the first pieces returns without arming a wait.
  const std::size_t count = std::min(pieces.size(), kMaxWritePieces);
  std::size_t wanted = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // iovec's field is not const; sendmsg only reads the bytes.
    vectors[i] = {const_cast<std::uint8_t*>(pieces[i].data()), pieces[i].size()};
    wanted += pieces[i].size();
  }
  msghdr message{};
  message.msg_iov = vectors.data();
  message.msg_iovlen = count;
  const ssize_t n =
      ::sendmsg(it->second.socket.native_handle(), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return {0, platform::SocketErrorNumber(errno)};
    }
    // A blocked or interrupted write returns 0 bytes and no error, with a wait armed.
    ArmOutgoingWrite(connection);
    return {0, 0};
  }
  counters_.BYTESSENT += static_cast<std::uint32_t>(n);
  // For example, with 3000 bytes wanted and 1200 taken, it returns 1200 and arms a wait.
  if (static_cast<std::size_t>(n) < wanted) ArmOutgoingWrite(connection);
  return {static_cast<std::size_t>(n), 0};
}

}  // namespace wirelay
