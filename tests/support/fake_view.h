/*
 * Stands in for the main window and records every call the messenger's rules make: the text, the
 * two status zones, the selection, the tray, sounds, boxes and notifications land in public fields
 * and counters a test reads back. Dialogs run in the caller's thread: RunEditToList and RunOptions
 * call a test-set callback, so a test acts as the user while the dialog is open. A topmost flag,
 * set by BringToFront and cleared by ReleaseTopmost, lets counters tell which windows opened while
 * the main window covered them. StillClock gives a time that moves only when a test assigns it.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messenger/main_view.h"
#include "messenger/options_form.h"
#include "transport/day_clock.h"

namespace testing_support {

// The window on screen, as the rules see it: it keeps what it was told.
class FakeView final : public messenger::MainView {
 public:
  void SetText(std::string_view text) override { text_ = text; }
  [[nodiscard]] std::string Text() const override { return text_; }
  void CursorToStart() override { ++cursor_moves; }
  void SetStatus(Zone zone, std::string_view text) override {
    (zone == Zone::Status ? status_ : unread_) = text;
  }
  [[nodiscard]] std::string Status(Zone zone) const override {
    return zone == Zone::Status ? status_ : unread_;
  }
  void PeopleChanged() override { ++people_redisplays; }
  void SelectPerson(std::optional<std::size_t> row) override { selected_ = row; }
  [[nodiscard]] std::optional<std::size_t> SelectedPerson() const override { return selected_; }
  void SetNewButton(std::string_view text, std::string_view tip) override {
    new_button = std::string(text) + "|" + std::string(tip);
  }
  void ShowRemoteShutdownItem(bool visible) override { remote_shutdown_item = visible; }
  // The user's doings while the Edit To List window is open.
  void RunEditToList() override {
    ++edit_to_list_runs;
    // With no callback set, the run is only counted.
    if (while_editing_to_list) while_editing_to_list();
  }
  bool OpenWithDesktop(std::string_view file) override {
    opened_with_desktop.emplace_back(file);
    // A failed open still records the file but counts no address book, so a test can check the
    // fallback path.
    if (desktop_opens) AddressBookOpened();
    return desktop_opens;
  }
  void OpenOwnAddressBook() override {
    ++own_address_books;
    AddressBookOpened();
  }
  void OpenHistory() override { ++histories; }
  void OpenRemoteShutdown() override {
    ++remote_shutdowns;
    if (topmost) ++remote_shutdowns_under_topmost;
  }
  // The user's doings while the Options window is open.
  void RunOptions(messenger::OptionsForm& form) override {
    ++options_runs;
    options_under_topmost += topmost ? 1 : 0;
    if (while_in_options) while_in_options(form);
  }
  void ShowMessageBox(std::string_view text) override { boxes.emplace_back(text); }
  [[nodiscard]] bool IsShown() const override { return shown; }
  void ShowWindow() override { shown = true; }
  void HideWindow() override { shown = false; }
  void BringToFront() override {
    // Bringing to front also shows the window, so IsShown is true afterwards even if it was
    // hidden.
    shown = true;
    topmost = true;
    ++brought_to_front;
  }
  void ReleaseTopmost() override { topmost = false; }
  void SetTrayIcon(std::string_view icon, std::string_view tip) override {
    tray = std::string(icon) + "|" + std::string(tip);
  }
  void PlaySound(std::string_view file) override { sounds.emplace_back(file); }
  void ShowRestoreTip() override { ++restore_tips; }
  void NotifyNewMessage(std::string_view from, std::string_view first_line) override {
    notifications.push_back(std::string(from) + "|" + std::string(first_line));
  }
  void AddressBookOpened() {
    ++address_books;
    if (topmost) ++address_books_under_topmost;
  }
  void CloseForGood() override { closed_for_good = true; }

  // What a user types replaces the field.
  void Type(std::string_view text) { text_ = text; }

  std::function<void()> while_editing_to_list;
  std::vector<std::string> opened_with_desktop;
  bool desktop_opens = true;
  std::function<void(messenger::OptionsForm&)> while_in_options;
  int histories = 0;
  int remote_shutdowns = 0;
  int remote_shutdowns_under_topmost = 0;  // opened while the main window covered it
  int options_runs = 0;
  int options_under_topmost = 0;  // opened while the main window covered it
  int own_address_books = 0;
  int edit_to_list_runs = 0;
  std::vector<std::string> boxes;
  std::vector<std::string> sounds;
  std::vector<std::string> notifications;  // "sender|first line"
  std::string tray;
  // Starts in the same "text|tip" form SetNewButton writes, so a test can compare before any call.
  std::string new_button = "&New|Clears the message";
  bool shown = false;
  bool remote_shutdown_item = false;
  bool closed_for_good = false;
  bool topmost = false;
  int brought_to_front = 0;
  int cursor_moves = 0;
  int people_redisplays = 0;
  int restore_tips = 0;
  int address_books = 0;
  int address_books_under_topmost = 0;  // opened while the main window covered them

 private:
  std::string text_;
  std::string status_;
  std::string unread_;
  std::optional<std::size_t> selected_;
};

// A clock that stands still until the test moves it.
class StillClock final : public wirelay::Clock {
 public:
  [[nodiscard]] wirelay::LocalStamp Now() const override { return now; }
  // Now returns this value unchanged; a test moves time by assigning a new stamp here.
  wirelay::LocalStamp now{wirelay::DayNumber(2026, 12, 16), 15 * 360000 + 4 * 6000 + 1};
};

}  // namespace testing_support
