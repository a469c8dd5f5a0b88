#pragma once

#include <QMainWindow>
#include <QPointer>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "messenger/main_view.h"
#include "messenger/windows/desktop_notifications.h"
#include "messenger/windows/popup_menu.h"
#include "messenger/windows/tray_icon.h"

class QAction;
class QComboBox;
class QIcon;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QSoundEffect;
class QTimer;
class QToolBar;
class QToolButton;

namespace messenger {

class AboutWindow;
class EditToListWindow;
class MainWindowLogic;
class PeopleModel;
class RestoreTip;
struct ProgramState;

// What the window uses of the desktop around it; tests put stand-ins here.
// A part left empty is the desktop's own.
struct Desktop {
  std::unique_ptr<TrayIcon> tray;
  std::unique_ptr<PopupMenu> menu;
  std::unique_ptr<Notifier> notifier;
};

// The program's one permanent window. It lives mostly hidden: closing it by
// the user only hides it; File, Exit, the tray menu's Exit, a remote
// close-down or the end of the desktop session end it.
class MainWindow final : public QMainWindow, public MainView {
  Q_OBJECT

 public:
  static constexpr int kTextLimit = 10000;  // characters of the text field
  // A window hidden while the desktop has no notification area waits on the
  // task bar this long for one: at log-in the panel often comes after the
  // programs the session starts.
  static constexpr int kTrayWaitSeconds = 120;

  explicit MainWindow(Desktop desktop = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Hands the buttons, menus, timer and focus to the window's rules. The
  // rules are made after the window, since they take it as their view.
  // The history and address book windows open their files in `data_folder`.
  void Attach(MainWindowLogic& logic, const ProgramState& program,
              std::filesystem::path data_folder);

  // ---- MainView ----
  void SetText(std::string_view text) override;
  [[nodiscard]] std::string Text() const override;
  void CursorToStart() override;
  void SetStatus(Zone zone, std::string_view text) override;
  [[nodiscard]] std::string Status(Zone zone) const override;
  void PeopleChanged() override;
  void SelectPerson(std::optional<std::size_t> row) override;
  [[nodiscard]] std::optional<std::size_t> SelectedPerson() const override;
  void SetNewButton(std::string_view text, std::string_view tip) override;
  void ShowRemoteShutdownItem(bool shown) override;
  void RunEditToList() override;
  bool OpenWithDesktop(std::string_view file) override;
  void OpenOwnAddressBook() override;
  void OpenHistory() override;
  void OpenRemoteShutdown() override;
  void RunOptions(OptionsForm& form) override;
  void ShowMessageBox(std::string_view text) override;
  [[nodiscard]] bool IsShown() const override;
  void ShowWindow() override;
  void HideWindow() override;
  void BringToFront() override;
  void ReleaseTopmost() override;
  void SetTrayIcon(std::string_view icon, std::string_view tip) override;
  void PlaySound(std::string_view file) override;
  void ShowRestoreTip() override;
  void NotifyNewMessage(std::string_view from, std::string_view first_line) override;
  void CloseForGood() override;

 signals:
  // The window closed for good: the program's orderly shutdown follows.
  void closedForGood();
  // The restore tip was closed with its "don't show" box ticked.
  void restoreTipSwitchedOff();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolBar();
  void BuildCentre();
  void BuildStatusBar();
  void FitPopupColumns();
  void ShowAbout();
  void TrayClicked(TrayIcon::Button button);
  void SetTopmost(bool topmost);
  void WaitForTray();
  QToolButton* AddButton(QToolBar* bar, const char* name, const char* text, const char* tip,
                         const QIcon& icon);

  MainWindowLogic* logic_ = nullptr;
  const ProgramState* program_ = nullptr;
  std::filesystem::path data_folder_;

  QAction* remote_shutdown_ = nullptr;
  QToolButton* new_ = nullptr;
  QComboBox* people_ = nullptr;
  PeopleModel* people_model_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* unread_ = nullptr;
  QTimer* timer_ = nullptr;
  QTimer* tray_wait_ = nullptr;
  int tray_wait_checks_ = 0;
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<PopupMenu> menu_;
  std::unique_ptr<Notifier> notifier_;
  QSoundEffect* sound_ = nullptr;
  QPointer<RestoreTip> tip_;
  QPointer<EditToListWindow> edit_to_list_;
  QPointer<AboutWindow> about_;
  bool closing_for_good_ = false;
  bool closed_ = false;
};

}  // namespace messenger
