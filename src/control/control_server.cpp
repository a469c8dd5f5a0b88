#include "control/control_server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QPointer>
#include <cerrno>
#include <cstring>
#include <memory>

#include "control/executor.h"
#include "control/frame.h"
#include "control/socket_path.h"

namespace control {
namespace {

sockaddr_un Address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  return address;
}

// Whether a copy is listening on the socket at `path`. A copy too busy to
// take the connection still counts.
bool Answers(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const sockaddr_un address = Address(path);
  const bool answers =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
      errno == EAGAIN;
  ::close(fd);
  return answers;
}

}  // namespace

ControlServer::ControlServer(messenger::ControlTarget& target, std::filesystem::path data_folder,
                             std::filesystem::path fallback_folder)
    : target_(target),
      data_folder_(std::move(data_folder)),
      fallback_folder_(std::move(fallback_folder)) {
  QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] { TakeConnections(); });
}

ControlServer::~ControlServer() {
  server_.close();
  struct stat info {};
  if (inode_ != 0 && ::lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ &&
      info.st_ino == inode_) {
    ::unlink(path_.c_str());
  }
}

bool ControlServer::Listen(std::string& error) {
  path_ = ControlSocketPath(data_folder_, fallback_folder_);
  if (path_.empty()) {
    error = "The data folder path " + data_folder_.native() + " is too long for a socket.";
    return false;
  }
  if (InFallbackFolder(path_, fallback_folder_)) {
    error = MakePrivateFolder(fallback_folder_, ::getuid());
    if (!error.empty()) return false;
  }
  struct stat info {};
  if (::lstat(path_.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      error = path_.native() + " is in the way of the control socket.";
      return false;
    }
    if (Answers(path_)) {
      error = "Bureau Telegraph is already running on " + data_folder_.native() + ".";
      return false;
    }
    ::unlink(path_.c_str());
  }
  return BindPrivately(error);
}

// The socket is made in a folder of its own with mode 0700 and given mode
// 0600 there, then linked into place: no one else can connect while its mode
// is still open, and link, unlike rename, never replaces a socket another
// copy has just made. The temporary name is shorter than the final one, so
// whatever fits there fits here.
bool ControlServer::BindPrivately(std::string& error) {
  std::string folder = (path_.parent_path() / ".cXXXXXX").native();
  if (::mkdtemp(folder.data()) == nullptr) {
    error = "Cannot make a folder beside " + path_.native() + ": " + std::strerror(errno);
    return false;
  }
  const std::filesystem::path temporary = std::filesystem::path(folder) / "s";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = Address(temporary);
  bool made = fd >= 0 &&
              ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
              ::chmod(temporary.c_str(), 0600) == 0 && ::listen(fd, SOMAXCONN) == 0;
  if (!made) {
    error = "Cannot open the control socket " + path_.native() + ": " + std::strerror(errno);
  } else if (::link(temporary.c_str(), path_.c_str()) != 0) {
    made = false;
    error = errno == EEXIST
                ? "Bureau Telegraph is already running on " + data_folder_.native() + "."
                : "Cannot open the control socket " + path_.native() + ": " + std::strerror(errno);
  }
  ::unlink(temporary.c_str());
  ::rmdir(folder.c_str());
  struct stat info {};
  if (made && ::lstat(path_.c_str(), &info) == 0 && server_.listen(fd)) {
    device_ = info.st_dev;
    inode_ = info.st_ino;
    return true;
  }
  if (made) {
    error = "Cannot listen on " + path_.native() + ": " + server_.errorString().toStdString();
    ::unlink(path_.c_str());
  }
  if (fd >= 0) ::close(fd);
  return false;
}

void ControlServer::TakeConnections() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    auto reader = std::make_shared<FrameReader>(kMaxRequestBytes);
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket,
                     [this, socket, reader] { Read(*socket, *reader); });
  }
}

void ControlServer::Read(QLocalSocket& socket, FrameReader& reader) {
  const QByteArray bytes = socket.readAll();
  // One request per connection: what follows its answer is not read.
  if (reader.state() != FrameReader::State::kNeedMore) return;
  reader.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  Reply reply;
  switch (reader.state()) {
    case FrameReader::State::kNeedMore:
      return;
    case FrameReader::State::kError:
      reply = {false, "Not a request: " + reader.error() + "."};
      break;
    case FrameReader::State::kComplete: {
      const QPointer<QLocalSocket> alive(&socket);
      reply = Execute(reader.fields(), target_);
      // Quit may close the program, and this server with it, at once.
      if (!alive) return;
      break;
    }
  }
  const std::string frame = EncodeFrame(ReplyFields(reply));
  socket.write(frame.data(), static_cast<qint64>(frame.size()));
  // Written now, so the answer goes out even when the program ends next.
  socket.flush();
  socket.disconnectFromServer();
}

}  // namespace control
