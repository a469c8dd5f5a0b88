#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace messenger {

class OptionsForm;

// What the main window's rules need of the window on screen. The rules call
// it; a Qt window implements it, and tests put a recording fake behind it.
// Texts are UTF-8 with line breaks as carriage return and line feed; the
// window shows every text as plain text, never as markup.
class MainView {
 public:
  enum class Zone { Status = 1, Unread = 2 };

  virtual ~MainView() = default;

  // The multi-line text field.
  virtual void SetText(std::string_view text) = 0;
  [[nodiscard]] virtual std::string Text() const = 0;
  virtual void CursorToStart() = 0;

  // The two zones of the status bar.
  virtual void SetStatus(Zone zone, std::string_view text) = 0;
  [[nodiscard]] virtual std::string Status(Zone zone) const = 0;

  // The To list: the rows are the people list's entries in order. Redisplay
  // after the list changed, and the chosen row (none when empty).
  virtual void PeopleChanged() = 0;
  virtual void SelectPerson(std::optional<std::size_t> row) = 0;
  [[nodiscard]] virtual std::optional<std::size_t> SelectedPerson() const = 0;

  // The New button reads "&New" or "&Restore".
  virtual void SetNewButton(std::string_view text, std::string_view tip) = 0;
  virtual void ShowRemoteShutdownItem(bool shown) = 0;

  // Opens the Edit To List window and returns once the user has closed it.
  virtual void RunEditToList() = 0;

  // Opens a file of the data folder with the desktop's program for it;
  // false when the desktop could not.
  virtual bool OpenWithDesktop(std::string_view file) = 0;
  // Opens a new window of the program's own address book, beside any open
  // already; it does not wait for it.
  virtual void OpenOwnAddressBook() = 0;
  // Opens a new Message History window, beside any open already; it does
  // not wait for it.
  virtual void OpenHistory() = 0;
  // Opens a new Remote Shutdown window, beside any open already; it does
  // not wait for it.
  virtual void OpenRemoteShutdown() = 0;
  // Opens the Options window over the form and returns once the user has
  // closed it.
  virtual void RunOptions(OptionsForm& form) = 0;

  // A message box with the program's caption; '|' breaks lines. It does not
  // wait for the user.
  virtual void ShowMessageBox(std::string_view text) = 0;

  [[nodiscard]] virtual bool IsShown() const = 0;
  virtual void ShowWindow() = 0;
  virtual void HideWindow() = 0;
  // Shows the window and keeps it above the others, without moving or
  // resizing it, until ReleaseTopmost: the rules release it before another
  // window opens, so it does not cover that window.
  virtual void BringToFront() = 0;
  virtual void ReleaseTopmost() = 0;

  // The notification-area icon (a file name of the data folder, or the
  // built-in picture of that name) and its tip.
  virtual void SetTrayIcon(std::string_view icon, std::string_view tip) = 0;
  // Plays a sound file without waiting for it to end.
  virtual void PlaySound(std::string_view file) = 0;
  // Tells the user that the text being typed was kept for Restore.
  virtual void ShowRestoreTip() = 0;
  // Tells the desktop a message arrived, for a user working elsewhere:
  // the sender's name (may be empty) and the first line of the text.
  virtual void NotifyNewMessage(std::string_view from, std::string_view first_line) = 0;

  // Closes the window for good: the program's orderly shutdown follows.
  virtual void CloseForGood() = 0;
};

}  // namespace messenger
