/*
 * Turns the program's arguments into a control request and delivers it to the copy already running
 * on a data folder. RunControlCommand checks the command word, and ParseCommand gathers options
 * and words into the request's fields. Session then finds the socket path, checks the fallback
 * folder and the peer's user, writes the request as one frame and reads one reply frame. The write
 * and the read share one deadline taken from ClientOptions. The reply's text goes to the out
 * stream and every failure to the err stream, and the caller gets exit code 0, 1 or 2.
 */
#include "control/client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

#include "control/data_folder.h"
#include "control/executor.h"
#include "control/frame.h"
#include "control/socket_path.h"

namespace control {
namespace {

// Printed whenever the command line is refused, after the parse error's own line if there is one,
// with exit code 2.
constexpr const char* kUsage =
    "Usage: bureau-telegraph send --to NAME TEXT [--workdir DIR]\n"
    "       bureau-telegraph people|unread|quit [--workdir DIR]\n"
    "       bureau-telegraph remote-warn [--to NETNAME ...] TEXT [--workdir DIR]\n"
    "       bureau-telegraph remote-shutdown [--to NETNAME ...] [--workdir DIR]\n"
    "       bureau-telegraph remote-list|identity [--workdir DIR]\n"
    "remote-warn and remote-shutdown go to every copy listed unless --to names some;\n"
    "they need AdminRights on in the copy's settings.\n";

// request holds the command word first, then the fields Execute expects for that word; workdir
// stays unset unless a --workdir option was seen.
struct Command {
  std::vector<std::string> request;
  std::optional<std::string> workdir;
};

// Options may come anywhere after the command word; "--" ends them, so a
// text may begin with "--". The words of a text are joined by spaces.
std::optional<Command> ParseCommand(const std::vector<std::string>& arguments, std::string& error) {
  Command command;
  // at(0) is the command word; RunControlCommand only calls this with a non-empty list whose first
  // word IsControlCommand accepts.
  command.request.push_back(arguments.at(0));
  std::vector<std::string> to;
  std::vector<std::string> words;
  bool options_done = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    const bool takes_value = word == "--workdir" || word == "--to";
    if (!options_done && takes_value) {
      // An option that takes a value but is the last word has nothing to take.
      if (i + 1 == arguments.size()) {
        error = word + " needs a value.";
        return std::nullopt;
      }
      if (word == "--to") {
        // --to may repeat, and each value is kept in the order given; a later --workdir replaces
        // an earlier one.
        to.push_back(arguments[++i]);
      } else {
        command.workdir = arguments[++i];
      }
    } else if (!options_done && word.rfind("--workdir=", 0) == 0) {
      // 10 is the length of "--workdir="; "--workdir=" with nothing after it gives an empty value,
      // which ResolveDataFolder treats as no value.
      command.workdir = word.substr(10);
    } else if (!options_done && word.rfind("--to=", 0) == 0) {
      to.push_back(word.substr(5));
    } else if (!options_done && word == "--") {
      options_done = true;
    } else if (!options_done && word.size() > 1 && word[0] == '-') {
      error = "Unknown option " + word + ".";
      return std::nullopt;
    } else {
      words.push_back(word);
    }
  }
  std::string text;
  // Words {"hello", "world"} become "hello world"; no words leave text empty.
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
  const std::string& verb = command.request[0];
  if (verb == kSend) {
    // send --to Ann hi there becomes {"send", "Ann", "hi there"}; no --to, two of them, or no
    // words are refused.
    if (to.size() != 1 || words.empty()) {
      error = "send needs one --to NAME and a text.";
      return std::nullopt;
    }
    command.request.push_back(to[0]);
    command.request.push_back(text);
  } else if (verb == kRemoteWarn) {
    if (words.empty()) {
      error = "remote-warn needs a text.";
      return std::nullopt;
    }
    command.request.push_back(text);
    // The text comes before the net names: remote-warn --to a --to b Stop becomes {"remote-warn",
    // "Stop", "a", "b"}.
    command.request.insert(command.request.end(), to.begin(), to.end());
  } else if (verb == kRemoteShutdown) {
    if (!words.empty()) {
      error = "remote-shutdown takes no text: only --to NETNAME.";
      return std::nullopt;
    }
    // With no --to the request is the command word alone, which Execute takes to mean every copy
    // listed.
    command.request.insert(command.request.end(), to.begin(), to.end());
  } else if (!to.empty() || !words.empty()) {
    error = command.request[0] + " takes no name or text.";
    return std::nullopt;
  }
  return command;
}

// A connected socket that closes itself.
class Socket {
 public:
  // The socket is made at construction; fd() is negative when that failed, and then the destructor
  // closes nothing.
  Socket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Copies are deleted so that exactly one object closes the descriptor.
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  [[nodiscard]] int fd() const { return fd_; }

 private:
  int fd_;
};

using Clock = std::chrono::steady_clock;

// Waits for `events` on `fd` until `deadline`; false when it passed.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // The time left is worked out again on each pass, so an interrupted poll never waits past the
    // deadline: with 250 ms left after an interruption, the next poll waits 250 ms.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // duration_cast truncates, so less than a millisecond left counts as passed.
    if (left <= 0) return false;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the next call reports the error
  }
}

// Keeps a reference to the options, which must outlive the session; RunControlCommand holds both
// for the one Run call.
class Session {
 public:
  Session(const ClientOptions& options, std::filesystem::path data_folder)
      : options_(options), data_folder_(std::move(data_folder)) {}

  int Run(const std::vector<std::string>& request) {
    const std::filesystem::path path = ControlSocketPath(data_folder_, options_.fallback_folder);
    // ControlSocketPath gives an empty path when the data folder's path is too long for a socket
    // address.
    if (path.empty())
      return Fail("The data folder path " + data_folder_.native() + " is too long.");
    // When the socket lives in the fallback folder, a missing folder means no copy has made the
    // socket there, and a folder for which CheckPrivateFolder returns a complaint is refused
    // before any connect.
    if (InFallbackFolder(path, options_.fallback_folder)) {
      if (::access(options_.fallback_folder.c_str(), F_OK) != 0) return NotRunning();
      const std::string unsafe = CheckPrivateFolder(options_.fallback_folder, ::getuid());
      if (!unsafe.empty()) return Fail(unsafe);
    }
    Socket socket;
    if (socket.fd() < 0) return Fail(std::string("Cannot make a socket: ") + std::strerror(errno));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sockaddr_un was zeroed, so the byte after the copied path ends it.
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    // One deadline covers both writing the request and reading the answer.
    const auto deadline = Clock::now() + options_.timeout;
    // A copy too busy to take connections makes connect wait: no longer than
    // the answer may take.
    const auto timeout_us =
        std::chrono::duration_cast<std::chrono::microseconds>(options_.timeout).count();
    // The timeout split into seconds and microseconds: 10000 ms gives {10, 0}, 2500 ms gives {2,
    // 500000}.
    const timeval wait{static_cast<time_t>(timeout_us / 1000000),
                       static_cast<suseconds_t>(timeout_us % 1000000)};
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      // ENOENT means no socket file and ECONNREFUSED no listener; both are reported as no copy
      // running.
      if (errno == ENOENT || errno == ECONNREFUSED) return NotRunning();
      // A connect that ran out of its send timeout on a busy copy is reported as no answer.
      if (errno == EAGAIN || errno == EINPROGRESS) return NoAnswer();
      return Fail("Cannot reach Bureau Telegraph on " + data_folder_.native() + ": " +
                  std::strerror(errno));
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    // SO_PEERCRED gives the user of the process at the other end, so a socket opened by another
    // user is refused before anything is sent.
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        peer.uid != ::getuid()) {
      return Fail("The socket " + path.native() + " belongs to another user.");
    }
    // A copy that refuses the request stops reading and answers at once: the
    // answer is read even when the rest of the request could not be written.
    const int written = Write(socket.fd(), EncodeFrame(request), deadline);
    if (written == ETIMEDOUT) return NoAnswer();
    // Run's exit code is Read's: 0 when the copy answered ok, 1 otherwise.
    return Read(socket.fd(), deadline);
  }

 private:
  // Returns 0, ETIMEDOUT, or the error that stopped the writing.
  static int Write(int fd, const std::string& bytes, Clock::time_point deadline) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      // MSG_DONTWAIT keeps send from blocking so WaitFor can hold to the deadline; MSG_NOSIGNAL
      // makes a closed peer an error return instead of SIGPIPE.
      const ssize_t n =
          ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) {
        done += static_cast<std::size_t>(n);
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!WaitFor(fd, POLLOUT, deadline)) return ETIMEDOUT;
      } else if (errno != EINTR) {
        return errno;
      }
    }
    return 0;
  }

  int Read(int fd, Clock::time_point deadline) {
    // kMaxReplyBytes bounds the reply's declared length, so an oversized reply fails as soon as
    // its length digits arrive.
    FrameReader reader(kMaxReplyBytes);
    char buffer[16384];
    while (reader.state() == FrameReader::State::kNeedMore) {
      if (!WaitFor(fd, POLLIN, deadline)) return NoAnswer();
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      // Readable by poll but nothing to take yet: wait again within the same deadline.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      // A zero return is end of stream before the frame was complete.
      if (n <= 0) return Fail("Bureau Telegraph on " + data_folder_.native() + " hung up.");
      reader.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    // A frame in error and fields that ReplyFromFields does not accept both end in the same
    // message.
    const auto reply = reader.state() == FrameReader::State::kComplete
                           ? ReplyFromFields(reader.fields())
                           : std::nullopt;
    if (!reply) return Fail("Bureau Telegraph answered something that is not an answer.");
    // A refused request prints the copy's own text to the err stream and exits 1.
    if (!reply->ok) return Fail(reply->text);
    *options_.out << reply->text << std::flush;
    return 0;
  }

  int NotRunning() {
    return Fail("Bureau Telegraph is not running on " + data_folder_.native() + ".");
  }
  int NoAnswer() {
    return Fail("Bureau Telegraph on " + data_folder_.native() + " did not answer.");
  }
  int Fail(const std::string& text) {
    *options_.err << text << (text.empty() || text.back() != '\n' ? "\n" : "") << std::flush;
    return 1;
  }

  const ClientOptions& options_;
  std::filesystem::path data_folder_;
};

}  // namespace

bool IsControlCommand(std::string_view first_argument) {
  // Compares against each command word in turn; anything else, the empty string included, gives
  // false.
  for (const char* command :
       {kSend, kPeople, kUnread, kQuit, kRemoteWarn, kRemoteShutdown, kRemoteList, kIdentity}) {
    if (first_argument == command) return true;
  }
  return false;
}

std::string CommandsHelp() {
  return R"(Commands, carried out by the copy running on the data folder (none is started):
  send --to NAME TEXT      send TEXT as if typed and sent; NAME is a display
                             or network name from the To list
  people                   the To list: name, network name, online
  unread                   the number of unread messages and the one shown
  quit                     close the program as File, Exit does
  identity                 this copy's node identity, GUID1:GUID2
  remote-list              the copies Remote Shutdown would list
  remote-warn [--to NETNAME]... TEXT
                           show TEXT as a warning on those copies, or on all
  remote-shutdown [--to NETNAME]...
                           close those copies, or all; both need AdminRights
                             here and the sender's identity trusted there
  Each takes --workdir DIR to reach the copy that runs on DIR; "--" ends the
  options, so a text may begin with a dash.
)";
}

// Writes to the standard streams and finds sockets through FallbackSocketFolder(); the timeout
// keeps the ClientOptions default.
int RunControlCommand(const std::vector<std::string>& arguments) {
  ClientOptions options;
  options.out = &std::cout;
  options.err = &std::cerr;
  options.fallback_folder = FallbackSocketFolder();
  return RunControlCommand(arguments, options);
}

int RunControlCommand(const std::vector<std::string>& arguments, const ClientOptions& options) {
  std::string error;
  // An empty list or an unknown first word gives the usage with no error line; a parse error
  // prints its message before the usage.
  const auto command = !arguments.empty() && IsControlCommand(arguments[0])
                           ? ParseCommand(arguments, error)
                           : std::nullopt;
  if (!command) {
    *options.err << (error.empty() ? "" : error + "\n") << kUsage << std::flush;
    return 2;
  }
  // ResolveDataFolder turns the --workdir value, or its absence, into the folder whose socket
  // Session looks for.
  return Session(options, ResolveDataFolder(command->workdir)).Run(command->request);
}

}  // namespace control
