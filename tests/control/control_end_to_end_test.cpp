// The control command line against a running copy's server, both in this
// process: the client works on a thread of its own while the test's thread
// runs the server's event loop, as the GUI thread would.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>

#include "control/client.h"
#include "control/control_server.h"
#include "control/data_folder.h"
#include "control/fake_control_target.h"
#include "control/frame.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs `work` on another thread while this one serves events, until it is done.
template <class Work>
auto WhileServing(Work work) {
  // std::launch::async forces a new thread; under the default policy the work could be deferred
  // until get(), wait_for would never report ready, and the loop below would spin forever.
  auto done = std::async(std::launch::async, std::move(work));
  while (done.wait_for(0s) != std::future_status::ready) {
    // Handles queued events for at most 5 ms per pass, so the server's socket events run on this
    // thread while the worker blocks on its own I/O; without this the client would wait on a
    // server that never runs.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // get() also rethrows any exception the work threw, so a failure on the worker surfaces in the
  // test.
  return done.get();
}

// Returns only the permission bits; lstat looks at the path itself, not at what a link there
// points to.
mode_t Mode(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

// A client that speaks the wire format by hand, or fails to.
class RawClient {
 public:
  // Connects at construction and records success in connected_ instead of failing, so a test can
  // check it.
  explicit RawClient(const fs::path& socket_path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path.c_str());
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { Close(); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  [[nodiscard]] bool connected() const { return connected_; }
  void Send(std::string_view bytes) {
    // MSG_NOSIGNAL keeps a peer that has already hung up from raising SIGPIPE in the test process;
    // the assertion demands the whole buffer go out in one call.
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  void Close() {
    // Setting fd_ to -1 makes a second call, such as the destructor's after an explicit Close, do
    // nothing.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Everything the server writes until it hangs up (a deadline of 10 s).
  std::string ReadToEnd() {
    std::string all;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    pollfd entry{fd_, POLLIN, 0};
    // Polls in 100 ms slices so the deadline is rechecked; a poll error ends the loop, and the
    // result gets the marker below.
    while (std::chrono::steady_clock::now() < deadline && ::poll(&entry, 1, 100) >= 0) {
      // POLLHUP counts too: after the server closes, recv returns 0 and the read ends with what
      // came before.
      if ((entry.revents & (POLLIN | POLLHUP)) == 0) continue;
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      // Zero means the server closed the connection, the normal end; a negative result is also
      // taken as the end.
      if (n <= 0) return all;
      all.append(buffer, static_cast<std::size_t>(n));
    }
    // The marker makes a reply that never ended differ from any expected frame, so a comparison
    // fails instead of passing on a partial reply.
    return all + "<no end>";
  }

 private:
  int fd_;
  bool connected_ = false;
};

// Exit code and the two output streams of one client run.
struct Outcome {
  int code;
  std::string out;
  std::string err;
};

class ControlEndToEnd : public ::testing::Test {
 protected:
  // Goes through ResolveDataFolder so expected paths have the same form the server and client
  // derive, even if the temp path holds a link.
  fs::path data() const { return control::ResolveDataFolder(data_.native()); }

  void Start(control::ControlServer& server) {
    std::string error;
    ASSERT_TRUE(server.Listen(error)) << error;
  }

  Outcome Run(std::vector<std::string> arguments,
              std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    // Options go first: a "--" among the arguments ends them.
    arguments.insert(arguments.begin() + 1, {"--workdir", data_.native()});
    return WhileServing([&] {
      std::ostringstream out;
      std::ostringstream err;
      // The client writes to string streams rather than the terminal, and gets fallback_ as the
      // folder to look in when the data folder's socket path is too long.
      control::ClientOptions options{&out, &err, fallback_, timeout};
      const int code = control::RunControlCommand(arguments, options);
      return Outcome{code, out.str(), err.str()};
    });
  }

  // Sends bytes no real client would build and collects whatever the server writes until it hangs
  // up.
  std::string Exchange(const fs::path& socket_path, std::string_view bytes) {
    return WhileServing([&] {
      RawClient client(socket_path);
      client.Send(bytes);
      return client.ReadToEnd();
    });
  }

  testing_support::TempFolder temp_;
  // Members are initialized in declaration order, so temp_ exists before data_ and fallback_ are
  // derived from it.
  fs::path data_ = temp_.path() / "data";
  // Not created here; the deep-folder test shows the server making it owner-only when it needs it.
  fs::path fallback_ = temp_.path() / "run";
  testing_support::FakeControlTarget target_;

  void SetUp() override { fs::create_directories(data_); }
};

TEST_F(ControlEndToEnd, EachCommandPrintsItsAnswerAndExitCode) {
  // One server answers every case in turn, so it must handle one connection after another.
  control::ControlServer server(target_, data(), fallback_);
  Start(server);
  struct Case {
    std::vector<std::string> arguments;
    Outcome expected;
    std::string call;
  };
  // The '|' in the fake's send note comes out as a newline, and '--' lets a text begin with
  // dashes; a name not among the people yields exit code 1 with the reason on stderr alone.
  const std::vector<Case> cases = {
      {{"people"}, {0, "Ann Lee\tANN-PC\tyes\nBob\tBOB-PC\tno\n", ""}, "people"},
      {{"unread"},
       {0, "Unread messages: 2\nShown: 1\nFrom: Ann Lee\nText: Lunch?\n", ""},
       "unread"},
      {{"send", "--to", "Bob", "see", "you"},
       {0, "Message on it's way...\nBob is away.\nBack at 3.\n", ""},
       "send Bob see you"},
      {{"send", "--to=ANN-PC", "--", "--verbose"},
       {0, "Message on it's way...\nBob is away.\nBack at 3.\n", ""},
       "send ANN-PC --verbose"},
      {{"send", "--to", "Carol", "hi"},
       {1, "", "No one called Carol is in the To list.\n"},
       "send Carol hi"},
      {{"quit"}, {0, "Bureau Telegraph is closing.\n", ""}, "quit"},
  };
  for (const auto& c : cases) {
    // Cleared each round so the final check sees only this command's call.
    target_.calls.clear();
    const Outcome outcome = Run(c.arguments);
    EXPECT_EQ(outcome.code, c.expected.code) << c.call << ": " << outcome.err;
    EXPECT_EQ(outcome.out, c.expected.out);
    EXPECT_EQ(outcome.err, c.expected.err);
    // Each command makes exactly one call on the target.
    EXPECT_EQ(target_.calls, std::vector<std::string>{c.call});
  }
  // With a short data folder the socket sits inside it, readable and writable by its owner only.
  EXPECT_EQ(server.socket_path(), data() / "control.sock");
  EXPECT_EQ(Mode(server.socket_path()), 0600u);
}

// The administrator's commands: several --to, all copies without one, and
// a copy without administrator rights refusing with exit code 1.
TEST_F(ControlEndToEnd, RemoteCloseDownCommandsReachTheCopyAsAsked) {
  control::ControlServer server(target_, data(), fallback_);
  Start(server);
  struct Case {
    std::vector<std::string> arguments;
    bool admin;
    Outcome expected;
    std::string call;
  };
  const std::string refused_warn =
      "remote-warn is for administrators: switch on AdminRights in this copy's Options first.\n";
  // A warning without --to goes to every copy the fake lists, hence ANN-PC and BOB-PC; several
  // --to, in either spelling, are passed on in order after the text; without rights the call is
  // still made, and its empty result becomes exit code 1 with the refusal.
  const std::vector<Case> cases = {
      {{"remote-list"},
       true,
       {0, "Ann Lee\tANN-PC\t10.0.0.2\nBob\tBOB-PC\t10.0.0.3\n", ""},
       "remote-list"},
      {{"identity"}, false, {0, "7001:1\n", ""}, "identity"},
      {{"remote-warn", "--to", "ANN-PC", "--to=BOB-PC", "back", "in", "5"},
       true,
       {0, "Warning sent to ANN-PC BOB-PC.\n", ""},
       "remote-warn back in 5 to ANN-PC to BOB-PC"},
      {{"remote-warn", "Save", "now"},
       true,
       {0, "Warning sent to ANN-PC BOB-PC.\n", ""},
       "remote-warn Save now"},
      {{"remote-shutdown", "--to", "BOB-PC"},
       true,
       {0, "Shutdown sent to BOB-PC.\n", ""},
       "remote-shutdown to BOB-PC"},
      {{"remote-warn", "Save"}, false, {1, "", refused_warn}, "remote-warn Save"},
      {{"remote-shutdown"},
       false,
       {1, "",
        "remote-shutdown is for administrators: switch on AdminRights in this copy's Options "
        "first.\n"},
       "remote-shutdown"},
  };
  for (const auto& c : cases) {
    target_.calls.clear();
    // admin decides whether the fake's Remote returns a result or an empty one.
    target_.admin = c.admin;
    const Outcome outcome = Run(c.arguments);
    EXPECT_EQ(outcome.code, c.expected.code) << c.call << ": " << outcome.err;
    EXPECT_EQ(outcome.out, c.expected.out) << c.call;
    EXPECT_EQ(outcome.err, c.expected.err) << c.call;
    EXPECT_EQ(target_.calls, std::vector<std::string>{c.call});
  }
}

// A send that met errors, or found nobody to send to, leaves with 1 and
// says why.
TEST_F(ControlEndToEnd, RemoteCommandsThatReachNobodyFail) {
  control::ControlServer server(target_, data(), fallback_);
  Start(server);
  // Each '|' in the error becomes a newline, so '||' gives a blank line; with any error the exit
  // code is 1, and the "sent" line goes to stderr along with the error.
  target_.remote_errors = {"A wirelay network communication error has occurred.||Error = x."};
  Outcome outcome = Run({"remote-shutdown", "--to", "GONE-PC"});
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(outcome.err,
            "Shutdown sent to GONE-PC.\nA wirelay network communication error has "
            "occurred.\n\nError = x.\n");
  target_.remote_errors.clear();
  // With no copies listed, a warning without --to reaches nobody, which is also a failure.
  target_.copies.clear();
  outcome = Run({"remote-warn", "hello"});
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(outcome.err, "No copy is listed: nothing was sent.\n");
}

TEST_F(ControlEndToEnd, WithoutARunningCopyTheClientSaysSo) {
  // No server has been started, so the client finds no socket and must not create one.
  const Outcome outcome = Run({"people"});
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "Bureau Telegraph is not running on " + data().native() + ".\n");
  EXPECT_FALSE(fs::exists(data() / "control.sock"));

  {
    // The server lives only in this block; its destructor must remove the socket, so a later
    // client fails instead of reaching a dead socket.
    control::ControlServer server(target_, data(), fallback_);
    Start(server);
  }
  EXPECT_FALSE(fs::exists(data() / "control.sock")) << "a closed copy takes its socket along";
  EXPECT_EQ(Run({"people"}).code, 1);
  // Neither run reached the target.
  EXPECT_TRUE(target_.calls.empty());
}

TEST_F(ControlEndToEnd, CommandLinesThatMakeNoSenseAreRefusedBeforeAnyTalk) {
  // Each argument line must be rejected by the client itself, with exit code 2 and usage on
  // stderr.
  const std::vector<std::vector<std::string>> cases = {
      {"send", "hello"},
      {"send", "--to", "Bob"},
      {"people", "extra"},
      {"unread", "--to", "x"},
      {"quit", "--force"},
      {"people", "--workdir"},
      {"start"},
      {},
      {"send", "--to", "A", "--to", "B", "hi"},  // one person at a time
      {"remote-warn", "--to", "BOB-PC"},         // no text
      {"remote-shutdown", "now"},                // a shutdown carries no text
      {"remote-list", "--to", "BOB-PC"},
      {"identity", "extra"},
  };
  control::ControlServer server(target_, data(), fallback_);
  Start(server);
  for (const auto& arguments : cases) {
    // RunControlCommand is called directly, not through Run, because Run inserts after the first
    // argument and the empty case has none.
    const Outcome outcome = WhileServing([&] {
      std::ostringstream out;
      std::ostringstream err;
      const int code = control::RunControlCommand(arguments, {&out, &err, fallback_, 10s});
      return Outcome{code, out.str(), err.str()};
    });
    EXPECT_EQ(outcome.code, 2) << (arguments.empty() ? "" : arguments[0]);
    EXPECT_NE(outcome.err.find("Usage: bureau-telegraph"), std::string::npos);
  }
  // The target saw nothing, so every rejection happened before any request was sent.
  EXPECT_TRUE(target_.calls.empty());
}

TEST_F(ControlEndToEnd, WrongRequestsGetAnErrorAndChangeNothing) {
  control::ControlServer server(target_, data(), fallback_);
  Start(server);
  // The server answers a bad request with a frame whose first field is "error" and whose second is
  // the reason.
  const auto error = [](std::string text) {
    return control::EncodeFrame({"error", std::move(text)});
  };
  // Bytes that do not start with a decimal length and ':' are rejected at once.
  EXPECT_EQ(Exchange(server.socket_path(), "GET / HTTP/1.0\r\n\r\n"),
            error("Not a request: it does not begin with a length and ':'."));
  EXPECT_EQ(Exchange(server.socket_path(), control::EncodeFrame({"format", "c:"})),
            error("Unknown command: format"));
  // Refused from its length, before the rest is sent.
  const std::string header = std::to_string(control::kMaxRequestBytes + 1) + ":";
  // ReadToEnd then sees the reply and the hang-up; if the server waited for the bytes the length
  // announces, the read would run into its 10 s deadline instead.
  EXPECT_EQ(Exchange(server.socket_path(), header),
            error("Not a request: it is longer than " + std::to_string(control::kMaxRequestBytes) +
                  " bytes."));

  // A text of kMaxRequestBytes on its own, plus the command and name fields, pushes the encoded
  // request over the limit; the run ends with code 1 and the refusal text, and the target is not
  // called.
  const Outcome big = Run({"send", "--to", "Bob", std::string(control::kMaxRequestBytes, 'x')});
  EXPECT_EQ(big.code, 1);
  EXPECT_NE(big.err.find("Not a request: it is longer than"), std::string::npos) << big.err;
  EXPECT_TRUE(target_.calls.empty());
}

TEST_F(ControlEndToEnd, ClientsThatHangUpMidwayAreDroppedAndOthersServed) {
  control::ControlServer server(target_, data(), fallback_);
  Start(server);
  const std::string request = control::EncodeFrame({"quit"});
  // This client sends all but the last byte and closes; the server must drop it without running
  // the quit.
  WhileServing([&] {
    RawClient client(server.socket_path());
    client.Send(std::string_view(request).substr(0, request.size() - 1));
  });
  // One client waits in the middle of its request while another is served.
  RawClient waiting(server.socket_path());
  ASSERT_TRUE(waiting.connected());
  waiting.Send(std::string_view(request).substr(0, 3));
  // The server must answer this client while the other one's request is still incomplete.
  const Outcome served = Run({"unread"});
  EXPECT_EQ(served.code, 0) << served.err;
  EXPECT_EQ(target_.calls, std::vector<std::string>{"unread"});

  const std::string reply = WhileServing([&] {
    // The rest of the frame completes the waiting request, which is then served like any other.
    waiting.Send(std::string_view(request).substr(3));
    return waiting.ReadToEnd();
  });
  EXPECT_EQ(reply, control::EncodeFrame({"ok", "Bureau Telegraph is closing.\n"}));
  // The dropped client's quit never ran; only the waiting client's did.
  EXPECT_EQ(target_.calls, (std::vector<std::string>{"unread", "quit"}));
}

TEST_F(ControlEndToEnd, ACopyThatNeverAnswersTimesOut) {
  // Listening, but nothing ever takes the connection.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, (data() / "control.sock").c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  const Outcome outcome = Run({"people"}, 100ms);
  ::close(fd);
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(outcome.err, "Bureau Telegraph on " + data().native() + " did not answer.\n");
}

TEST_F(ControlEndToEnd, StaleSocketIsReplacedButALiveOneOrAFileIsNot) {
  const fs::path path = data() / "control.sock";
  {
    // The socket of a copy that ended without removing it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding creates the socket file; closing the descriptor leaves that file with nothing
    // listening behind it.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  // The first server finds nothing answering on the left-over socket and puts its own in place.
  control::ControlServer first(target_, data(), fallback_);
  Start(first);

  {
    // A second server on the same folder finds a live listener and must refuse without touching
    // its socket.
    control::ControlServer second(target_, data(), fallback_);
    std::string error;
    EXPECT_FALSE(second.Listen(error));
    EXPECT_EQ(error, "Bureau Telegraph is already running on " + data().native() + ".");
  }
  EXPECT_EQ(Run({"people"}).code, 0) << "the second copy left the first one's socket alone";

  const fs::path other_data = temp_.path() / "other";
  fs::create_directories(other_data);
  // A regular file where the socket would go is not removed: Listen fails, and the file keeps its
  // content.
  std::ofstream(other_data / "control.sock") << "keep";
  control::ControlServer blocked(target_, other_data, fallback_);
  std::string error;
  EXPECT_FALSE(blocked.Listen(error));
  EXPECT_NE(error.find("is in the way"), std::string::npos) << error;
  std::ifstream kept(other_data / "control.sock");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
}

TEST_F(ControlEndToEnd, DeepDataFolderUsesTheOwnerOnlyFallback) {
  // A 110-character folder name makes the socket path in the data folder too long for a socket
  // address, so the socket moves under fallback_.
  data_ = temp_.path() / std::string(110, 'd');
  fs::create_directories(data_);
  control::ControlServer server(target_, data(), fallback_);
  Start(server);
  EXPECT_EQ(server.socket_path().parent_path(), fallback_);
  // The fallback folder is made owner-only, and the socket in it is readable and writable by its
  // owner only.
  EXPECT_EQ(Mode(fallback_), 0700u);
  EXPECT_EQ(Mode(server.socket_path()), 0600u);

  const Outcome outcome = Run({"people"});
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_EQ(target_.calls, std::vector<std::string>{"people"});

  // A socket folder others may enter is not trusted.
  ASSERT_EQ(::chmod(fallback_.c_str(), 0755), 0);
  // The client now refuses before connecting, so the target's calls still hold only the earlier
  // "people".
  const Outcome refused = Run({"people"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, fallback_.native() + " is open to other users.\n");
  EXPECT_EQ(target_.calls, std::vector<std::string>{"people"});
}

}  // namespace

int main(int argc, char** argv) {
  // processEvents in WhileServing needs a QCoreApplication to exist, so one is made before any
  // test runs.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
