/*
 * Carries out the main window's rules against a MainView: buttons, menus, the window timer and the
 * notification-area icon act on the Messages file, the people list and the messenger service.
 * Open, StartMessenger and StartOtherServices run at start and Close at the end; close_down_
 * exists only once StartOtherServices has run. Unread messages are walked in the
 * ReceivedNotReadKey order from a saved store position, with current_ holding the message shown
 * and state_.POSITION its place in the "n of m unread" counter. The ControlTarget methods serve
 * control commands, and SendTo collects the message boxes a send raises for its reply.
 */
#include "messenger/main_window_logic.h"

#include <algorithm>

#include "messenger/options_form.h"
#include "messenger/program_constants.h"
#include "messenger/quoted_message.h"
#include "messenger/remote_close_down.h"
#include "messenger/this_messenger.h"
#include "service_objects/object_log.h"
#include "transport/text_8bit.h"

namespace messenger {

using Zone = MainView::Zone;

// messenger_ and file_transfer_ take parts.dispatcher, not dispatcher_, because dispatcher_ is
// declared after messenger_ and is not yet set when messenger_ is built. An empty format_stamp
// falls back to EnglishStamp.
MainWindowLogic::MainWindowLogic(Parts parts)
    : view_(parts.view),
      messages_(parts.messages),
      to_list_(parts.to_list),
      settings_(parts.settings),
      program_(parts.program),
      clock_(parts.clock),
      format_stamp_(parts.format_stamp ? std::move(parts.format_stamp) : EnglishStamp),
      messenger_(std::make_unique<ThisMessenger>(parts.dispatcher, *this)),
      dispatcher_(parts.dispatcher),
      close_down_notices_(parts.close_down_notices),
      file_transfer_(parts.dispatcher) {
  // Starting at the end of the unread key means a first Back or Forward, before any message is
  // read, steps from the newest end.
  unread_position_.key = static_cast<std::size_t>(MessagesKey::ReceivedNotReadKey);
  unread_position_.at = platform::StorePosition::At::End;
}

MainWindowLogic::~MainWindowLogic() = default;

// ---- Opening and closing ----

void MainWindowLogic::Open() {
  ShowUnreadCounter();
  state_.ICONSTATUS = 1;
  LoadPeopleList();
  if (UnreadCount() > 0) {
    // If the newest unread cannot be read, the file goes back to where it stood, so the failed
    // read leaves no trace.
    const platform::StorePosition remembered = messages_.SavePosition();
    if (ReadNewestUnread()) {
      // The newest unread is the last in key order, so it is shown as N of N: with 4 unread, "4 of
      // 4 unread".
      state_.POSITION = static_cast<std::int32_t>(UnreadCount());
      ShowCurrentMessage();
    } else {
      messages_.RestorePosition(remembered);
    }
  }
  state_.TIMER3 = state_.TIMER3SET;
  view_.ShowRemoteShutdownItem(program_.gAdminRights);
}

std::int32_t MainWindowLogic::StartMessenger() {
  // ERROR is 0 on success; messenger_started_ decides whether Close has a service to kill.
  messenger_->Init(std::string(kMessengerService), wirelay::kServiceStart);
  messenger_started_ = messenger_->ERROR == 0;
  // The first list is a refresh like any later one: the people online now
  // show as such, and messages waiting for them go out at the next tick.
  if (messenger_started_) messenger_->ServersChanged();
  return messenger_->ERROR;
}

namespace {

// The notices' durations an office may tune, in seconds.
constexpr std::int64_t kLongestNotice = 3600;

// A setting outside 1 to 3600 seconds falls back to the default, and the result is in hundredths.
// For example, WarningSeconds of 120 gives 12000, while 0 or 5000 with the default 45 gives 4500.
std::int32_t NoticeHundredths(const Settings& settings, std::string_view key,
                              std::int64_t seconds) {
  const std::int64_t chosen = settings.ReadInteger(key, seconds);
  return static_cast<std::int32_t>(100 *
                                   (chosen >= 1 && chosen <= kLongestNotice ? chosen : seconds));
}

// Told to shut down, the program closes for good: no hiding in the
// notification area.
class ProgramCloseDown final : public service_objects::NetAutoCloseServer {
 public:
  ProgramCloseDown(service_objects::EventDispatcher& dispatcher,
                   service_objects::CloseDownNotices& notices, ProgramState& program,
                   MainView& view)
      : NetAutoCloseServer(dispatcher, notices, program.trusted_administrators),
        program_(program),
        view_(view) {}
  // gCloseRequested is set before the window is closed, so the close ends the program instead of
  // hiding the window.
  void CloseApplication() override {
    program_.gCloseRequested = true;
    view_.CloseForGood();
  }

 private:
  ProgramState& program_;
  MainView& view_;
};

}  // namespace

void MainWindowLogic::StartOtherServices() {
  close_down_ =
      std::make_unique<ProgramCloseDown>(dispatcher_, close_down_notices_, program_, view_);
  close_down_->WARNINGTIMER = NoticeHundredths(settings_, "WarningSeconds", 45);
  close_down_->CLOSEDOWNTIMER = NoticeHundredths(settings_, "CloseDownSeconds", 10);
  close_down_->DEFAULTWARNINGMESSAGE = kCloseDownWarningText;
  close_down_->DEFAULTCLOSEDOWNMESSAGE = kCloseDownText;
  close_down_->Init(std::string(kCloseDownService), wirelay::kServiceStart);
  file_transfer_.Init(std::string(kFileTransferService), wirelay::kServiceStart);
}

void MainWindowLogic::Close() {
  // Saving comes before the services stop, so a list changed since the last timer tick is not
  // lost.
  if (state_.TOLISTCHANGED) SavePeopleList();
  // A service that never started has nothing to stop; trying would only
  // meet the same refusal again.
  if (messenger_started_) messenger_->Kill();
  // Null when StartOtherServices never ran.
  if (close_down_) close_down_->Kill();
  file_transfer_.Kill();
}

// ---- Buttons, menus, timer ----

void MainWindowLogic::PressSend() {
  const std::optional<std::size_t> row = view_.SelectedPerson();
  if (!row) {
    MessageBox("Please select someone to send the message to");
    return;
  }
  // A chosen row past the list's end means the To list and the people list no longer agree.
  if (*row >= people_.size()) {
    MessageBox("An Error occurred while trying to read the To List.");
    return;
  }
  const messenger::Person person = people_.at(*row);
  messenger_->Send(person, view_.Text());
}

void MainWindowLogic::PressNew() {
  // Either branch leaves the button reading New, because nothing is kept for Restore any more.
  if (state_.MESSAGESTORED) {
    RestoreTypedMessage();
  } else {
    ClearMessage();
  }
  state_.MESSAGESTORED = false;
  view_.SetNewButton("&New", "Clears the message");
}

void MainWindowLogic::PressDone() {
  state_.ICONSTATUS = 1;
  view_.SetTrayIcon(kIconNormal, kTipNormal);
  // With nothing unread, Done brings back a kept text or, failing that, hides the window.
  if (UnreadCount() == 0) {
    if (state_.MESSAGESTORED) {
      RestoreTypedMessage();
    } else {
      HideAfterLastDone();
    }
    return;
  }
  // Only a received message (SENT 0) can be marked done; a sent one only moves the walk on.
  const bool received = current_ && current_->SENT == 0;
  const std::string typed = view_.Text();
  // The first Done after typing into a shown message only brings it back.
  if (typed != state_.shown_message && received) {
    ShowCurrentMessage();
    return;
  }
  // An emptied field makes Done do nothing more.
  if (typed.empty()) return;
  if (received && MarkCurrentDone()) SetStatusText("Message marked as done.");
  if (!ReadNewestUnread()) {
    if (state_.MESSAGESTORED) {
      RestoreTypedMessage();
    } else {
      HideAfterLastDone();
    }
    return;
  }
  const auto count = static_cast<std::int32_t>(UnreadCount());
  // Marking one message done lowers the count by one, so a position past the new count moves back
  // one. For example, 3 of 3 becomes 2 of 2, and it is never left below 1.
  if (state_.POSITION > count) --state_.POSITION;
  if (state_.POSITION < 1) state_.POSITION = 1;
  if (state_.MESSAGESTORED) {
    RestoreTypedMessage();
  } else {
    ShowCurrentMessage();
  }
}

void MainWindowLogic::PressBack() { Step(false); }

void MainWindowLogic::PressForward() { Step(true); }

void MainWindowLogic::Step(bool forward) {
  const auto count = static_cast<std::int32_t>(UnreadCount());
  if (count == 0) return;
  // Other reads (Count, the Fetch by IDKey in MarkCurrentDone) move the file, so stepping starts
  // again from the saved place.
  messages_.RestorePosition(unread_position_);
  MessageRecord record;
  const StoreError read = forward ? messages_.Next(record) : messages_.Previous(record);
  if (read.ok()) {
    current_ = record;
    unread_position_ = messages_.SavePosition();
    // The count says where the ends are; the stepping itself never wraps.
    state_.POSITION += forward ? 1 : -1;
    // The counter wraps even though the read does not: Forward at 3 of 3 shows 1, and Back at 1 of
    // 3 shows 3.
    if (state_.POSITION > count) state_.POSITION = 1;
    if (state_.POSITION < 1) state_.POSITION = count;
    ShowCurrentMessage();
  } else if (count == 1 && ReadNewestUnread()) {
    state_.POSITION = count;
    ShowCurrentMessage();
  } else {
    // Otherwise the saved place is put back, so the next step starts from the same message.
    messages_.RestorePosition(unread_position_);
  }
  view_.CursorToStart();
}

void MainWindowLogic::RefreshToList() {
  messenger_->Announce(1, 2);
  messenger_->ServersChanged();
}

void MainWindowLogic::EditToList() {
  view_.ReleaseTopmost();
  view_.RunEditToList();
  messenger_->Announce(1, 2);
  SavePeopleList();
}

std::optional<std::size_t> MainWindowLogic::DeletePerson(std::optional<std::size_t> row) {
  // A missing row or a failed removal changes nothing and gives no row to choose.
  if (!row || !people_.Remove(*row)) return std::nullopt;
  // The To list shows the list as it is now, so its rows keep meaning the
  // same people while the window stays open.
  view_.PeopleChanged();
  // The row that moved up is offered; deleting the last row offers none. With 3 people, deleting
  // row 0 gives row 0, and deleting row 2 gives none.
  return *row < people_.size() ? row : std::nullopt;
}

void MainWindowLogic::OpenAddressBook() {
  // A window kept on top would cover the address book.
  if (view_.IsShown()) view_.ReleaseTopmost();
  // The program's own book opens unless an office book is configured and the desktop actually
  // opened it, so a desktop failure still opens one.
  state_.LOADNORMALADDRESSBOOK = true;
  if (state_.ALTERNATEADDRESSBOOK && view_.OpenWithDesktop(kAlternateAddressBook)) {
    state_.LOADNORMALADDRESSBOOK = false;
  }
  if (state_.LOADNORMALADDRESSBOOK) view_.OpenOwnAddressBook();
}

void MainWindowLogic::ViewHistory() {
  if (view_.IsShown()) view_.ReleaseTopmost();
  view_.OpenHistory();
}

void MainWindowLogic::RemoteShutdown() {
  if (view_.IsShown()) view_.ReleaseTopmost();
  view_.OpenRemoteShutdown();
}

void MainWindowLogic::MessageDeletedElsewhere() {
  const auto count = static_cast<std::int32_t>(UnreadCount());
  // The lower bound min(count, 1) is 0 when nothing is unread, so POSITION becomes 0. Otherwise it
  // lies in 1..count, and the bound never exceeds count, as std::clamp needs: 5 with 2 unread
  // becomes 2.
  state_.POSITION = std::clamp(state_.POSITION, std::min(count, 1), count);
  // A counter the window has cleared stays cleared.
  if (!view_.Status(Zone::Unread).empty()) ShowUnreadCounter();
}

void MainWindowLogic::Options() {
  view_.ReleaseTopmost();
  OptionsForm form(program_, settings_);
  view_.RunOptions(form);
  // The Options window may have changed the administrator flag.
  view_.ShowRemoteShutdownItem(program_.gAdminRights);
}

void MainWindowLogic::FocusGained() {
  if (!view_.Text().empty()) view_.CursorToStart();
}

void MainWindowLogic::OnTimer() {
  // TIMER3 counts down by one tick each call. With the defaults 6000 and 500 hundredths, the long
  // branch runs every 12th tick, once a minute at 5-second ticks.
  state_.TIMER3 -= state_.TIMER1SET;
  if (state_.TOLISTCHANGED) SavePeopleList();
  if (state_.NEEDTORESEND) {
    state_.NEEDTORESEND = false;
    SendQueuedMessages();
  }
  // The request for the newer program goes to the setup-file transfer
  // service; until it serves files the flag is only cleared.
  state_.NEEDNEWVERSION = false;
  if (state_.TIMER3 <= 0) {
    state_.TIMER3 = state_.TIMER3SET;
    state_.WAITBEFORERESEND = false;
    // A message whose acknowledgement was lost on the way stays unconfirmed
    // while the servers stay as they are: each long tick sends the waiting
    // ones again (their receivers store a message once and acknowledge again).
    std::int64_t queued = 0;
    // A failed count leaves queued at 0.
    messages_.Count(MessagesKey::SentNotConfirmedKey, queued);
    if (state_.TRYRESENDAGAIN || queued > 0) SendQueuedMessages();
    // SetStatusText resets CLEARSTATUS, so a status text is cleared at the third long tick after
    // it was set, 2 to 3 minutes later with the defaults.
    if (++state_.CLEARSTATUS >= 3 && !view_.Status(Zone::Status).empty()) {
      view_.SetStatus(Zone::Status, "");
    }
  }
}

// ---- The notification-area icon ----

void MainWindowLogic::TrayClicked() {
  if (!view_.IsShown()) view_.ShowWindow();
  view_.BringToFront();
  view_.CursorToStart();
}

const std::string& MainWindowLogic::TrayMenuText() {
  // Open is greyed while the window shows and Hide while it is hidden; Reset Icon is live only
  // while ICONSTATUS is 2. The text lives in state_, so the returned reference holds until the
  // next call.
  state_.POPUPSTR =
      view_.IsShown() ? "~&Open|&Hide|-|&Address Book|-|" : "&Open|~&Hide|-|&Address Book|-|";
  state_.POPUPSTR += state_.ICONSTATUS == 2 ? "&Reset Icon|-|E&xit" : "~&Reset Icon|-|E&xit";
  return state_.POPUPSTR;
}

void MainWindowLogic::TrayMenuChosen(int item) {
  // The numbers follow the menu's items from 1, skipping separators: Open, Hide, Address Book,
  // Reset Icon, Exit.
  enum Item { kOpen = 1, kHide, kAddressBook, kResetIcon, kExit };
  switch (item) {
    case kOpen:
      TrayClicked();
      break;
    case kHide:
      view_.HideWindow();
      break;
    case kAddressBook:
      OpenAddressBook();
      break;
    case kResetIcon:
      state_.ICONSTATUS = 1;
      view_.SetTrayIcon(kIconNormal, kTipNormal);
      break;
    case kExit:
      view_.CloseForGood();
      break;
    default:
      break;  // the menu closed without a choice
  }
}

// ---- Routines ----

std::int64_t MainWindowLogic::UnreadCount() {
  std::int64_t count = 0;
  // A count that cannot be read is taken as nothing unread.
  if (!messages_.Count(MessagesKey::ReceivedNotReadKey, count).ok()) return 0;
  return count;
}

bool MainWindowLogic::ReadNewestUnread() {
  messages_.SetToEnd(MessagesKey::ReceivedNotReadKey);
  MessageRecord record;
  // Previous from the end reads the last record of the unread key, the newest; its place is kept
  // for Back and Forward.
  if (!messages_.Previous(record).ok()) return false;
  current_ = record;
  unread_position_ = messages_.SavePosition();
  return true;
}

bool MainWindowLogic::MarkCurrentDone() {
  MessageRecord stored;
  // The stored record is found again by its ID, and the flag is cleared on that copy, so a change
  // made to it since it was read is kept. It is the Fetch that puts the file on the record
  // UpdateCurrent writes.
  if (!messages_.Fetch(MessagesKey::IDKey, *current_, stored).ok()) return false;
  stored.RECEIVEDNOTREAD = 0;
  if (!messages_.UpdateCurrent(stored).ok()) return false;
  current_ = stored;
  return true;
}

void MainWindowLogic::ShowCurrentMessage() {
  // Nothing unread, or no record read, shows an empty window.
  if (UnreadCount() == 0 || !current_) {
    ClearMessage();
    return;
  }
  const MessageRecord& message = *current_;
  view_.SetText(QuoteMessage(message.FROMFIELD, format_stamp_(message.SENTDATE, message.SENTTIME),
                             message.TEXT));
  // What the field holds, so typing is told from the field's own rendering.
  state_.shown_message = view_.Text();
  view_.SetStatus(Zone::Status, "");
  ShowUnreadCounter();
  SelectByName(message.FROMFIELD);
  view_.CursorToStart();
}

void MainWindowLogic::ShowUnreadCounter() {
  const std::int64_t count = UnreadCount();
  // For example "2 of 5 unread", or "0 unread" when none.
  view_.SetStatus(Zone::Unread, count == 0 ? "0 unread"
                                           : std::to_string(state_.POSITION) + " of " +
                                                 std::to_string(count) + " unread");
}

void MainWindowLogic::ClearMessage() {
  view_.SetText("");
  view_.SelectPerson(std::nullopt);
  view_.SetStatus(Zone::Unread, "");
}

void MainWindowLogic::HideAfterLastDone() {
  view_.SetText("");
  view_.SelectPerson(std::nullopt);
  ShowUnreadCounter();
  view_.HideWindow();
  view_.SetStatus(Zone::Status, "");
}

void MainWindowLogic::SaveTypedMessage() {
  const std::optional<std::size_t> row = view_.SelectedPerson();
  // The person is kept by name, not by row, so Restore finds them even after the list's rows move.
  // The name is empty when no valid row is chosen.
  state_.STOREDTOPERSON = row && *row < people_.size() ? people_.at(*row).NAME : std::string();
  state_.MESSAGESTORED = true;
  state_.kept_text = std::string(wirelay::ClipBlanks(view_.Text()));
  view_.SetNewButton("&Restore", "Restores the last message you were busy typing");
  if (!program_.gDontShowRestoreTip) view_.ShowRestoreTip();
}

void MainWindowLogic::RestoreTypedMessage() {
  view_.SetText(state_.kept_text);
  SelectByName(state_.STOREDTOPERSON);
  SetStatusText("Your restored message.");
  // The restored view shows the plain count without a position.
  view_.SetStatus(Zone::Unread, std::to_string(UnreadCount()) + " unread");
  view_.SetNewButton("&New", "Clears the message");
  state_.MESSAGESTORED = false;
}

void MainWindowLogic::SelectByName(std::string_view name) {
  // A blank name selects no one instead of searching for it.
  view_.SelectPerson(wirelay::ClipBlanks(name).empty() ? std::nullopt : people_.FindByName(name));
}

void MainWindowLogic::SendQueuedMessages() { messenger_->SendQueuedMessages(); }

void MainWindowLogic::LoadPeopleList() {
  // Load problems go through MessageBox, so during a control command they reach its reply.
  people_.Load(to_list_, [this](std::string_view text) { MessageBox(text); });
  view_.PeopleChanged();
}

void MainWindowLogic::SavePeopleList() {
  // The flag is cleared before saving, so the timer does not try again until the list changes
  // again, whatever the save's outcome.
  state_.TOLISTCHANGED = false;
  people_.Save(
      to_list_, [this](std::string_view text) { MessageBox(text); },
      [this](std::string_view text, std::string_view routine) {
        messenger_->Log(text, routine, service_objects::ObjectLog::kError);
      });
}

void MainWindowLogic::MergeServers(const std::vector<wirelay::ServerRecord>& servers) {
  // Merging can move rows, so the chosen person is remembered by entry and found again by GUID
  // pair afterwards; a person gone from the list leaves no row chosen.
  const std::optional<std::size_t> row = view_.SelectedPerson();
  std::optional<messenger::Person> chosen;
  if (row && *row < people_.size()) chosen = people_.at(*row);
  if (people_.Merge(servers)) state_.TOLISTCHANGED = true;
  view_.PeopleChanged();
  view_.SelectPerson(chosen ? people_.FindByGuid(chosen->GUID1, chosen->GUID2) : std::nullopt);
}

void MainWindowLogic::SetStatusText(std::string_view text) {
  state_.CLEARSTATUS = 0;
  view_.SetStatus(Zone::Status, text);
}

void MainWindowLogic::MessageBox(std::string_view text) {
  // Set only while SendTo runs a send.
  if (collected_boxes_ != nullptr) {
    collected_boxes_->emplace_back(text);
  } else {
    view_.ShowMessageBox(text);
  }
}

// ---- ControlTarget ----

std::vector<ControlTarget::Person> MainWindowLogic::People() const {
  std::vector<ControlTarget::Person> rows;
  rows.reserve(people_.size());
  for (const messenger::Person& person : people_.entries()) {
    rows.push_back({person.NAME, person.NETNAME, person.ONLINE});
  }
  return rows;
}

ControlTarget::SendResult MainWindowLogic::SendTo(std::string_view to, std::string_view text) {
  SendResult result;
  // A name is tried first, then a network name; neither found returns found false and sends
  // nothing.
  std::optional<std::size_t> row = people_.FindByName(to);
  if (!row) row = people_.FindByNetName(to);
  if (!row) return result;
  result.found = true;
  const messenger::Person person = people_.at(*row);
  // The pointer is to result's own list and is cleared right after the send, so it never outlives
  // this call. The status read after the send tells the send's outcome.
  collected_boxes_ = &result.boxes;
  messenger_->Send(person, WithCrLf(text));
  collected_boxes_ = nullptr;
  result.status = view_.Status(Zone::Status);
  return result;
}

ControlTarget::Unread MainWindowLogic::UnreadMessages() {
  Unread unread;
  unread.count = UnreadCount();
  // Position is 0 with nothing unread. Sender and text are given only when current_ is a received
  // message still flagged unread.
  unread.position = unread.count == 0 ? 0 : state_.POSITION;
  if (unread.count > 0 && current_ && current_->SENT == 0 && current_->RECEIVEDNOTREAD == 1) {
    unread.from = current_->FROMFIELD;
    unread.text = current_->TEXT;
  }
  return unread;
}

void MainWindowLogic::Quit() { view_.CloseForGood(); }

std::vector<ControlTarget::RemoteCopy> MainWindowLogic::RemoteCopies() {
  // Each remote command builds its own RemoteCloseDown over the dispatcher's port and log.
  return RemoteCloseDown(dispatcher_.port(), dispatcher_.log()).Copies();
}

// The rights are read at the time of the command: the Options window may
// have changed them since the start.
ControlTarget::RemoteResult MainWindowLogic::RemoteWarn(const std::vector<std::string>& to,
                                                        std::string_view text) {
  // Without administrator rights an empty result is returned and nothing is sent.
  if (!program_.gAdminRights) return {};
  return RemoteCloseDown(dispatcher_.port(), dispatcher_.log()).Warn(to, text);
}

ControlTarget::RemoteResult MainWindowLogic::RemoteShutdown(const std::vector<std::string>& to) {
  if (!program_.gAdminRights) return {};
  return RemoteCloseDown(dispatcher_.port(), dispatcher_.log()).ShutDown(to);
}

std::string MainWindowLogic::Identity() const {
  return IdentityText({program_.own_id.GUID1, program_.own_id.GUID2});
}

}  // namespace messenger
