#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messenger/control_target.h"
#include "messenger/main_view.h"
#include "messenger/messages_file.h"
#include "messenger/people_list.h"
#include "messenger/settings.h"
#include "messenger/to_list_file.h"
#include "messenger/trusted_administrators.h"
#include "service_objects/close_down_notices.h"
#include "service_objects/event_dispatcher.h"
#include "service_objects/net_auto_close_server.h"
#include "service_objects/net_server.h"
#include "transport/day_clock.h"
#include "transport/net_id.h"

namespace messenger {

class ThisMessenger;

// What the program sets up at start and every window reads.
struct ProgramState {
  std::string NameDescription;  // the user's display name for this run
  bool gDontShowRestoreTip = false;
  bool gAdminRights = false;
  bool gCloseRequested = false;  // closing the window ends the program
  wirelay::NetID own_id;         // its GUID goes into every message composed here
  // The administrators whose close-down commands this copy obeys.
  std::vector<NodeIdentity> trusted_administrators;
};

// The main window's own state, as the messenger service and the window's
// routines share it.
struct MainWindowState {
  bool NEEDTORESEND = false;
  bool WAITBEFORERESEND = false;
  bool TRYRESENDAGAIN = false;
  bool NEEDNEWVERSION = false;
  std::string NEEDNEWVERSIONFROMSERVER;
  bool NEWMESSAGEFLAG = false;
  bool MESSAGESTORED = false;  // a typed text is kept for Restore
  std::string STOREDTOPERSON;
  std::string kept_text;
  std::string shown_message;  // the text ShowCurrentMessage last put in the field
  std::int32_t POSITION = 0;
  std::int32_t CLEARSTATUS = 0;
  std::uint8_t ICONSTATUS = 1;
  bool TOLISTCHANGED = false;
  std::int32_t TIMER1SET = 500;  // hundredths of a second
  std::int32_t TIMER3SET = 6000;
  std::int32_t TIMER3 = 6000;
  bool ALTERNATEADDRESSBOOK = false;
  bool LOADNORMALADDRESSBOOK = false;  // the program's own address book is to open
  std::string POPUPSTR;                // the notification-area menu last built
};

// The rules of the main window, without the window: what its buttons, menus
// and timers do to the data files, the people list and the messenger service.
// Everything runs on the window's thread; the window on screen is a MainView.
class MainWindowLogic final : public ControlTarget {
 public:
  // Formats a message's date and time for the quoted form.
  using StampFormat = std::function<std::string(std::int32_t day, std::int32_t time)>;

  struct Parts {
    MainView& view;
    MessagesFile& messages;
    ToListFile& to_list;
    Settings& settings;
    ProgramState& program;
    service_objects::EventDispatcher& dispatcher;
    service_objects::CloseDownNotices& close_down_notices;
    const wirelay::Clock& clock;
    StampFormat format_stamp;  // English long date when empty
  };

  explicit MainWindowLogic(Parts parts);
  ~MainWindowLogic() override;
  MainWindowLogic(const MainWindowLogic&) = delete;
  MainWindowLogic& operator=(const MainWindowLogic&) = delete;

  // ---- Opening and closing ----

  // Shows the unread counter, loads the people list and shows the newest
  // unread message.
  void Open();
  // Starts the messenger service; the first service start also starts the
  // transport. Its ERROR: 0, or -3 when another copy runs on this machine.
  std::int32_t StartMessenger();
  // Starts the close-down and setup-file transfer services. The close-down
  // server obeys the program's trusted administrators and, told to shut
  // down, closes the window for good once its notice has run.
  void StartOtherServices();
  // Saves a changed people list, stops the services and closes the files.
  void Close();

  // ---- Buttons, menus, timer ----

  void PressSend();
  void PressNew();
  void PressDone();
  void PressBack();
  void PressForward();
  void RefreshToList();
  // Opens the Edit To List window; once it is closed, tells the network at
  // once and saves the list, so deletions reach the ToList file.
  void EditToList();
  // Delete in the Edit To List window: removes the person of the chosen row
  // and gives the row to choose next, the one that moved up into its place.
  std::optional<std::size_t> DeletePerson(std::optional<std::size_t> row);
  // The office's own address book link when there is one, else the program's.
  void OpenAddressBook();
  // Tools, View History.
  void ViewHistory();
  // A history window deleted a message: the unread counter, where shown,
  // follows at once.
  void MessageDeletedElsewhere();
  // Tools, Remote Shutdown.
  void RemoteShutdown();
  // Tools, Options: waits for the window, then offers Remote Shutdown
  // exactly when the administrator flag is set.
  void Options();
  // The window gained the focus.
  void FocusGained();
  // The 5-second window timer.
  void OnTimer();

  // ---- The notification-area icon ----

  // The left button was released on the icon.
  void TrayClicked();
  // The icon's menu for the window's state now: '|' between items, '-' a
  // separator, a leading '~' greys an item out.
  const std::string& TrayMenuText();
  // What the user chose in that menu: items count from 1, separators not
  // counted; 0 when nothing was chosen.
  void TrayMenuChosen(int item);

  // ---- The routines the messenger service calls ----

  void ShowCurrentMessage();
  void ShowUnreadCounter();
  void ClearMessage();
  void SaveTypedMessage();
  void RestoreTypedMessage();
  void SendQueuedMessages();
  void SavePeopleList();
  void LoadPeopleList();
  // Sets status zone 1 and restarts its age.
  void SetStatusText(std::string_view text);
  void MessageBox(std::string_view text);

  // ---- ControlTarget ----

  [[nodiscard]] std::vector<Person> People() const override;
  SendResult SendTo(std::string_view to, std::string_view text) override;
  [[nodiscard]] Unread UnreadMessages() override;
  void Quit() override;
  [[nodiscard]] std::vector<RemoteCopy> RemoteCopies() override;
  RemoteResult RemoteWarn(const std::vector<std::string>& to, std::string_view text) override;
  RemoteResult RemoteShutdown(const std::vector<std::string>& to) override;
  [[nodiscard]] std::string Identity() const override;

  // ---- What the window and tests read ----

  [[nodiscard]] const PeopleList& people() const { return people_; }
  [[nodiscard]] const MainWindowState& state() const { return state_; }
  [[nodiscard]] MainWindowState& state() { return state_; }
  [[nodiscard]] ThisMessenger& messenger() { return *messenger_; }
  // The service objects' dispatcher of the window's thread.
  [[nodiscard]] service_objects::EventDispatcher& dispatcher() const { return dispatcher_; }
  [[nodiscard]] std::int64_t UnreadCount();
  // The record last read or written: the message shown, or the one just sent.
  [[nodiscard]] const std::optional<MessageRecord>& current() const { return current_; }

 private:
  friend class ThisMessenger;

  // Merges the messenger's server list into the people list, keeping the
  // chosen person chosen.
  void MergeServers(const std::vector<wirelay::ServerRecord>& servers);
  // Back or Forward: the previous or next unread message.
  void Step(bool forward);
  // Reads the newest unread message into the current record.
  bool ReadNewestUnread();
  // Marks the current record, a received message, as read.
  bool MarkCurrentDone();
  std::string QuotedForm(const MessageRecord& record) const;
  void SelectByName(std::string_view name);
  void HideAfterLastDone();

  MainView& view_;
  MessagesFile& messages_;
  ToListFile& to_list_;
  Settings& settings_;
  ProgramState& program_;
  const wirelay::Clock& clock_;
  StampFormat format_stamp_;

  MainWindowState state_;
  PeopleList people_;
  std::optional<MessageRecord> current_;
  // Where the last read in unread order stopped: Back and Forward step from there.
  platform::StorePosition unread_position_;
  // While a control command runs, message boxes are collected for its reply.
  std::vector<std::string>* collected_boxes_ = nullptr;

  std::unique_ptr<ThisMessenger> messenger_;
  bool messenger_started_ = false;
  service_objects::EventDispatcher& dispatcher_;
  service_objects::CloseDownNotices& close_down_notices_;
  std::unique_ptr<service_objects::NetAutoCloseServer> close_down_;  // made at its start
  service_objects::NetServer file_transfer_;
};

}  // namespace messenger
