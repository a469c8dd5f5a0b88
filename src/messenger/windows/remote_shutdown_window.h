#pragma once

#include <QDialog>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "messenger/remote_warning_text.h"

class QPlainTextEdit;
class QTreeView;

namespace platform {
class QtEventQueue;
}
namespace service_objects {
class EventDispatcher;
class NetCloseApps;
}  // namespace service_objects

namespace messenger {

class ServersModel;

// Tools, Remote Shutdown: lists the copies that offer the close-down service
// and sends them a warning or the shutdown command, to the rows marked or to
// all. Modeless and deleted on close; several may be open. Each window has
// an event queue of its own, with its own thread number, so its private
// sender never clashes with the copy's own close-down server; its objects
// use the transport, object log and message boxes of `main`. The warning
// text is kept in the Wirelay.ini of `folder` from one opening to the next.
//   (new RemoteShutdownWindow(logic.dispatcher(), folder, parent))->show();
class RemoteShutdownWindow final : public QDialog {
  Q_OBJECT

 public:
  RemoteShutdownWindow(service_objects::EventDispatcher& main, const std::filesystem::path& folder,
                       QWidget* parent = nullptr);
  ~RemoteShutdownWindow() override;

  // Every way the window closes comes here: Close, Escape, the title bar.
  void done(int result) override;

 private:
  void Refresh();
  void WarnSelection();
  void WarnAll();
  // Asks first; sends to the rows marked when the button was pressed.
  void ShutDownSelection();
  void ShutDownAll();
  void Ask(const char* question, std::function<void()> on_yes);
  // The list as the sender has it now, the marked copies kept marked.
  void ShowServers();
  [[nodiscard]] std::vector<std::string> MarkedNetNames() const;
  [[nodiscard]] std::string WarningText() const;
  // Keeps the text and stops the sender, once.
  void Finish();

  RemoteWarningText saved_text_;
  ServersModel* model_ = nullptr;
  QTreeView* list_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  // Destroyed in reverse: the sender before its dispatcher before its queue.
  std::unique_ptr<platform::QtEventQueue> queue_;
  std::unique_ptr<service_objects::EventDispatcher> dispatcher_;
  std::unique_ptr<service_objects::NetCloseApps> sender_;
  bool finished_ = false;
};

}  // namespace messenger
