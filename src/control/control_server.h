#pragma once

#include <sys/types.h>

#include <QLocalServer>
#include <filesystem>
#include <string>

#include "messenger/control_target.h"

class QLocalSocket;

namespace control {

class FrameReader;

// The running copy's end of the control command line: answers each client
// on the GUI thread through the same calls the window's buttons make. A
// client that sends something wrong gets an error reply, one that hangs up
// midway is dropped; neither changes anything.
class ControlServer {
 public:
  // `fallback_folder` as for ControlSocketPath.
  ControlServer(messenger::ControlTarget& target, std::filesystem::path data_folder,
                std::filesystem::path fallback_folder);
  // Removes the socket, unless another copy has put its own there since.
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // Opens the socket to its owner alone. A socket left behind by a copy that
  // ended is replaced; one that answers belongs to a copy still running, and
  // then this fails with `error` saying so.
  bool Listen(std::string& error);

  [[nodiscard]] const std::filesystem::path& socket_path() const { return path_; }

 private:
  void TakeConnections();
  void Read(QLocalSocket& socket, FrameReader& reader);
  bool BindPrivately(std::string& error);

  messenger::ControlTarget& target_;
  std::filesystem::path data_folder_;
  std::filesystem::path fallback_folder_;
  std::filesystem::path path_;
  // Which file is our socket, so we never remove another copy's.
  dev_t device_ = 0;
  ino_t inode_ = 0;
  QLocalServer server_;
};

}  // namespace control
