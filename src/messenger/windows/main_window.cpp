/*
 * The desktop window that carries out MainView for MainWindowLogic. The constructor only builds
 * the menus, toolbar, To row, text field and status bar. Attach must follow: it hands over the
 * rules, program state and data folder and starts the timer. Until then, every button, menu item
 * and tray click that reaches the rules does nothing, because logic_ is still null. A close from
 * the user only hides the window, to the tray or, without one, to the task bar. Only CloseForGood,
 * the program's gCloseRequested or the application's Quit event end it, and closedForGood is
 * emitted once. Text crosses to the rules as UTF-8 with CR LF line ends, while the widgets use LF.
 */
#include "messenger/windows/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QSoundEffect>
#include <QStatusBar>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cstdio>

#include "messenger/main_window_logic.h"
#include "messenger/program_constants.h"
#include "messenger/windows/about_window.h"
#include "messenger/windows/address_book_window.h"
#include "messenger/windows/data_folder_file.h"
#include "messenger/windows/edit_to_list_window.h"
#include "messenger/windows/history_window.h"
#include "messenger/windows/options_window.h"
#include "messenger/windows/people_model.h"
#include "messenger/windows/remote_shutdown_window.h"
#include "messenger/windows/restore_tip.h"
#include "messenger/windows/text_limit.h"

namespace messenger {
namespace {

// The length is passed explicitly, so a string_view that is not NUL-terminated, or holds NULs,
// converts exactly its own characters.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The To list drops down below its field, as a list of people is expected
// to, instead of the style's menu that covers the field and the toolbar.
class DropDownBelow final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* answer) const override {
    // Returning 0 turns the menu-like popup off, so the combo drops a plain list below itself;
    // every other hint is left to the style in use.
    if (hint == QStyle::SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, answer);
  }
};

}  // namespace

// Each Desktop part that is given is moved in, and each empty one is replaced by the real
// desktop's implementation, so a test can stand in any subset. Real notifications go over the
// D-Bus session bus.
MainWindow::MainWindow(Desktop desktop, QWidget* parent)
    : QMainWindow(parent),
      tray_(desktop.tray ? std::move(desktop.tray) : std::make_unique<SystemTrayIcon>()),
      menu_(desktop.menu ? std::move(desktop.menu) : std::make_unique<CursorPopupMenu>()),
      notifier_(desktop.notifier
                    ? std::move(desktop.notifier)
                    : std::make_unique<DesktopNotifications>(QDBusConnection::sessionBus())) {
  setObjectName(QStringLiteral("MAINWINDOW"));
  setWindowTitle(FromUtf8(kCaption));
  setWindowIcon(DataFolderOrBuiltInIcon("Main.ico"));
  // The Build steps only make widgets; nothing reaches the rules before Attach sets logic_.
  BuildMenus();
  BuildToolBar();
  BuildCentre();
  BuildStatusBar();
  resize(560, 420);
  // A left click goes straight to the rules; any other button opens the tray menu (see
  // TrayClicked).
  tray_->OnClick([this](TrayIcon::Button button) { TrayClicked(button); });
  // Only with a running application object can its Quit event be filtered; without one, only
  // CloseForGood or gCloseRequested end the window.
  if (QCoreApplication* application = QCoreApplication::instance()) {
    application->installEventFilter(this);
  }
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  // Exit goes through CloseForGood, so the window really closes instead of hiding as a user's
  // close does.
  connect(file->addAction(QStringLiteral("E&xit")), &QAction::triggered, this,
          [this] { CloseForGood(); });

  QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
  connect(tools->addAction(QStringLiteral("&Address Book...")), &QAction::triggered, this, [this] {
    // Each menu item checks logic_ when chosen, since the menus exist before Attach.
    if (logic_ != nullptr) logic_->OpenAddressBook();
  });
  connect(tools->addAction(QStringLiteral("&View History...")), &QAction::triggered, this, [this] {
    if (logic_ != nullptr) logic_->ViewHistory();
  });
  tools->addSeparator();
  connect(tools->addAction(QStringLiteral("&Edit 'To List'...")), &QAction::triggered, this,
          [this] {
            if (logic_ != nullptr) logic_->EditToList();
          });
  connect(tools->addAction(QStringLiteral("&Refresh 'To List'")), &QAction::triggered, this,
          [this] {
            if (logic_ != nullptr) logic_->RefreshToList();
          });
  // Kept so that ShowRemoteShutdownItem can show or hide it later.
  remote_shutdown_ = tools->addAction(QStringLiteral("Remote &Shutdown..."));
  connect(remote_shutdown_, &QAction::triggered, this, [this] {
    if (logic_ != nullptr) logic_->RemoteShutdown();
  });
  remote_shutdown_->setVisible(false);  // for administrators only
  tools->addSeparator();
  connect(tools->addAction(QStringLiteral("&Options...")), &QAction::triggered, this, [this] {
    if (logic_ != nullptr) logic_->Options();
  });

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  connect(help->addAction(QStringLiteral("&About")), &QAction::triggered, this,
          &MainWindow::ShowAbout);
}

// Tool buttons rather than plain actions give each button an object name and a minimum width of
// 64. The text sits under an icon of the bar's icon size, and the bar parents the button. The
// caller connects the returned button.
QToolButton* MainWindow::AddButton(QToolBar* bar, const char* name, const char* text,
                                   const char* tip, const QIcon& icon) {
  auto* button = new QToolButton(bar);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(QString::fromLatin1(text));
  button->setToolTip(QString::fromLatin1(tip));
  button->setIcon(icon);
  button->setIconSize(bar->iconSize());
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  button->setMinimumWidth(64);
  bar->addWidget(button);
  return button;
}

void MainWindow::BuildToolBar() {
  QToolBar* bar = addToolBar(QStringLiteral("Message"));
  bar->setObjectName(QStringLiteral("TOOLBAR"));
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setContextMenuPolicy(Qt::PreventContextMenu);
  bar->setIconSize(QSize(24, 24));

  // Wraps a MainWindowLogic member pointer into a slot that reads logic_ at click time; reading it
  // now would capture the null it holds while the toolbar is built.
  auto press = [this](void (MainWindowLogic::*step)()) {
    return [this, step] {
      if (logic_ != nullptr) (logic_->*step)();
    };
  };
  QToolButton* send =
      AddButton(bar, "SEND", "&Send", "Send Message", DataFolderOrBuiltInIcon("Send.ico"));
  connect(send, &QToolButton::clicked, this, press(&MainWindowLogic::PressSend));
  // Kept so that SetNewButton can relabel it.
  new_ = AddButton(bar, "NEW", "&New", "Clears the message", DataFolderOrBuiltInIcon("Edit.ico"));
  connect(new_, &QToolButton::clicked, this, press(&MainWindowLogic::PressNew));
  QToolButton* done = AddButton(
      bar, "DONE", "&Done", "Mark the message as done (you don't need to see the message anymore)",
      DataFolderOrBuiltInIcon("Read.ico"));
  connect(done, &QToolButton::clicked, this, press(&MainWindowLogic::PressDone));
  bar->addSeparator();
  QToolButton* back =
      AddButton(bar, "BACK", "&Back", "Go back one message", DataFolderOrBuiltInIcon("Back.ico"));
  connect(back, &QToolButton::clicked, this, press(&MainWindowLogic::PressBack));
  QToolButton* forward = AddButton(bar, "FORWARD", "F&orward", "Go forward one message",
                                   DataFolderOrBuiltInIcon("Forward.ico"));
  connect(forward, &QToolButton::clicked, this, press(&MainWindowLogic::PressForward));
  bar->addSeparator();
  QToolButton* addresses = AddButton(bar, "ADDRESSES", "&Address", "Address Book",
                                     DataFolderOrBuiltInIcon("Address.ico"));
  connect(addresses, &QToolButton::clicked, this, press(&MainWindowLogic::OpenAddressBook));
}

void MainWindow::BuildCentre() {
  auto* centre = new QWidget(this);

  auto* to = new QLabel(QStringLiteral("To:"), centre);
  to->setTextFormat(Qt::PlainText);

  // The model is parented to the window, not the combo, and lives as long as the window does.
  people_model_ = new PeopleModel(this);
  people_ = new QComboBox(centre);
  people_->setObjectName(QStringLiteral("PEOPLECOMBO"));
  people_->setModel(people_model_);
  // setStyle does not take ownership of the style, so parenting it to the combo is what deletes it
  // with the combo.
  auto* drop_down = new DropDownBelow;
  drop_down->setParent(people_);
  people_->setStyle(drop_down);
  // A tree view as the popup shows the model's columns side by side. Rows are flat, so no branch
  // decoration or expanding is wanted.
  auto* popup = new QTreeView(people_);
  popup->setRootIsDecorated(false);
  popup->setItemsExpandable(false);
  popup->setUniformRowHeights(true);
  popup->setAllColumnsShowFocus(true);
  popup->setSelectionBehavior(QAbstractItemView::SelectRows);
  popup->header()->setStretchLastSection(false);
  popup->header()->setSectionsMovable(false);
  people_->setView(popup);
  // This must follow setView, since FitPopupColumns reads the header of people_->view() as a
  // QTreeView.
  FitPopupColumns();
  // The closed field shows only the name column; the popup shows the rest.
  people_->setModelColumn(PeopleModel::kName);
  people_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  people_->setMinimumContentsLength(20);
  // Nobody is chosen at start: -1 leaves the field empty.
  people_->setCurrentIndex(-1);
  to->setBuddy(people_);

  auto* edit_people = new QToolButton(centre);
  edit_people->setObjectName(QStringLiteral("EDITPEOPLECOMBO"));
  edit_people->setIcon(DataFolderOrBuiltInIcon("Edit.ico"));
  edit_people->setToolTip(QStringLiteral("Edit the list of people you can send messages to"));
  edit_people->setAutoRaise(true);
  connect(edit_people, &QToolButton::clicked, this, [this] {
    if (logic_ != nullptr) logic_->EditToList();
  });

  text_ = new QPlainTextEdit(centre);
  text_->setObjectName(QStringLiteral("TEXTFIELD"));
  // Typing is capped at kTextLimit characters; SetText cuts incoming text to the same limit.
  LimitCharacters(*text_, kTextLimit);

  // Moves only while a setup file is being fetched; an empty bar the rest of
  // the time would look like something stuck, so it shows only while moving.
  progress_ = new QProgressBar(centre);
  progress_->setObjectName(QStringLiteral("OURPROGRESS"));
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setMaximumHeight(8);
  progress_->hide();
  connect(progress_, &QProgressBar::valueChanged, progress_, [this](int value) {
    // Shown only strictly between the ends: 0 is hidden, 37 is shown, and 100 hides it again.
    progress_->setVisible(value > progress_->minimum() && value < progress_->maximum());
  });

  auto* to_row = new QHBoxLayout;
  to_row->addWidget(to);
  to_row->addWidget(people_, 1);
  to_row->addWidget(edit_people);
  auto* layout = new QVBoxLayout(centre);
  layout->addLayout(to_row);
  layout->addWidget(text_, 1);
  layout->addWidget(progress_);
  setCentralWidget(centre);
}

void MainWindow::BuildStatusBar() {
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("STATUS"));
  status_->setTextFormat(Qt::PlainText);
  // A long status text is cut off at the window's edge; it never widens it.
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  unread_ = new QLabel(this);
  unread_->setObjectName(QStringLiteral("UNREAD"));
  unread_->setTextFormat(Qt::PlainText);
  unread_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Wide enough for "000 of 000 unread", so counts of up to three digits do not make the label
  // jump as they change.
  unread_->setMinimumWidth(
      unread_->fontMetrics().horizontalAdvance(QStringLiteral("000 of 000 unread")));
  // The status takes all spare width; the unread count is pinned at the right.
  statusBar()->addWidget(status_, 1);
  statusBar()->addPermanentWidget(unread_);
}

// The timer is made here rather than in the constructor because its interval comes from the rules'
// state. logic_ is set before the timer starts, so the timeout slot needs no null check.
void MainWindow::Attach(MainWindowLogic& logic, const ProgramState& program,
                        std::filesystem::path data_folder) {
  logic_ = &logic;
  program_ = &program;
  data_folder_ = std::move(data_folder);
  timer_ = new QTimer(this);
  // QTimer counts milliseconds, so each TIMER1SET unit is 10 ms; for example, 50 gives a tick
  // every 500 ms.
  timer_->setInterval(logic.state().TIMER1SET * 10);
  connect(timer_, &QTimer::timeout, this, [this] { logic_->OnTimer(); });
  timer_->start();
}

void MainWindow::SetText(std::string_view text) {
  QString shown = FromUtf8(text);
  // CR LF must be replaced before lone CR, or "a\r\nb" would become two line breaks. Traced:
  // "a\r\nb\rc" becomes "a\nb\nc".
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(u'\r', u'\n');
  // left counts QChar units, so at most kTextLimit of them reach the field.
  text_->setPlainText(shown.left(kTextLimit));
}

std::string MainWindow::Text() const {
  QString text = text_->toPlainText();
  // Every LF becomes CR LF, so text set with any line ends comes back with CR LF throughout,
  // encoded as UTF-8 by toStdString.
  text.replace(u'\n', QStringLiteral("\r\n"));
  return text.toStdString();
}

void MainWindow::CursorToStart() {
  QTextCursor cursor = text_->textCursor();
  cursor.movePosition(QTextCursor::Start);
  text_->setTextCursor(cursor);
  // Focus follows, so typing starts at the top at once.
  text_->setFocus();
}

void MainWindow::SetStatus(Zone zone, std::string_view text) {
  (zone == Zone::Status ? status_ : unread_)->setText(FromUtf8(text));
}

std::string MainWindow::Status(Zone zone) const {
  // Zone::Status is the left label; any other zone means the unread count.
  return (zone == Zone::Status ? status_ : unread_)->text().toStdString();
}

// The chosen person is remembered by the GUID1/GUID2 pair before the reset, because afterwards the
// same row number may hold someone else. If FindByGuid finds nobody, SelectPerson leaves the field
// empty.
void MainWindow::PeopleChanged() {
  // Before Attach there is no list to read.
  if (logic_ == nullptr) return;
  // Rows move when people come and go: the chosen person stays chosen.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> chosen;
  if (const auto row = SelectedPerson()) {
    const Person& person = people_model_->people()[*row];
    chosen.emplace(person.GUID1, person.GUID2);
  }
  // The reset clears the header's column modes, hence the FitPopupColumns call that follows.
  people_model_->Reset(logic_->people().entries());
  FitPopupColumns();
  SelectPerson(chosen ? logic_->people().FindByGuid(chosen->first, chosen->second) : std::nullopt);
  // The QPointer is null unless the Edit To List window is open, so it is only refreshed while
  // shown.
  if (edit_to_list_ != nullptr) edit_to_list_->Redisplay();
}

// The header forgets its column modes when the model is reset.
void MainWindow::FitPopupColumns() {
  // The view is the QTreeView set in BuildCentre; the net name column stays in the model but is
  // never shown.
  QHeaderView* header = static_cast<QTreeView*>(people_->view())->header();
  header->setSectionResizeMode(PeopleModel::kName, QHeaderView::Stretch);
  header->setSectionResizeMode(PeopleModel::kOnline, QHeaderView::ResizeToContents);
  static_cast<QTreeView*>(people_->view())->setColumnHidden(PeopleModel::kNetName, true);
}

void MainWindow::SelectPerson(std::optional<std::size_t> row) {
  // A row past the model's end means the rules already hold more people than the model shows. The
  // model is then reloaded once. For example, with 3 rows shown and row 3 asked for after a fourth
  // person was added, the reload gives 4 rows and row 3 is chosen.
  if (row && *row >= people_model_->people().size() && logic_ != nullptr) {
    people_model_->Reset(logic_->people().entries());  // asked before the redisplay
    FitPopupColumns();
  }
  // A row that is still out of range, or no row at all, clears the field instead of choosing
  // someone.
  const bool known = row && *row < people_model_->people().size();
  people_->setCurrentIndex(known ? static_cast<int>(*row) : -1);
}

std::optional<std::size_t> MainWindow::SelectedPerson() const {
  const int row = people_->currentIndex();
  // -1 (nobody chosen) and any index past the model both read as nobody.
  if (row < 0 || static_cast<std::size_t>(row) >= people_model_->people().size()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(row);
}

void MainWindow::SetNewButton(std::string_view text, std::string_view tip) {
  new_->setText(FromUtf8(text));
  new_->setToolTip(FromUtf8(tip));
}

void MainWindow::ShowRemoteShutdownItem(bool shown) { remote_shutdown_->setVisible(shown); }

void MainWindow::RunOptions(OptionsForm& form) {
  // Notes from the form go through ShowMessageBox, which is modeless. exec blocks until the dialog
  // closes, and the stack object is then destroyed.
  OptionsWindow window(
      form, [this](std::string_view note) { ShowMessageBox(note); }, this);
  window.exec();
}

void MainWindow::RunEditToList() {
  EditToListWindow window(*logic_, this);
  // The QPointer lets PeopleChanged redisplay the open window; it goes null when the window is
  // destroyed on return.
  edit_to_list_ = &window;
  window.exec();
}

bool MainWindow::OpenWithDesktop(std::string_view file) {
  // A relative name is resolved against the current directory first, since a file URL needs an
  // absolute path. The result says whether the desktop took it.
  return QDesktopServices::openUrl(
      QUrl::fromLocalFile(QFileInfo(FromUtf8(file)).absoluteFilePath()));
}

// Each a window of its own beside the others; the main window owns them
// only so that they close with it.
void MainWindow::OpenOwnAddressBook() { (new AddressBookWindow(data_folder_, this))->show(); }

void MainWindow::OpenHistory() {
  auto* history = new HistoryWindow(data_folder_, this);
  connect(history, &HistoryWindow::messageDeleted, this, [this] {
    // The rules hear of a deletion made in the history window, so they can follow it.
    if (logic_ != nullptr) logic_->MessageDeletedElsewhere();
  });
  history->show();
}

void MainWindow::OpenRemoteShutdown() {
  (new RemoteShutdownWindow(logic_->dispatcher(), data_folder_, this))->show();
}

void MainWindow::ShowAbout() {
  ReleaseTopmost();  // the window kept on top would cover it
  // While one About window is still alive, further calls only bring it forward instead of opening
  // a second.
  if (about_ == nullptr) {
    about_ = new AboutWindow(windowIcon(), this);
    about_->show();
  }
  about_->raise();
  about_->activateWindow();
}

void MainWindow::ShowMessageBox(std::string_view text) {
  // A one-line copy goes to stderr with CR and LF turned into spaces. In the box, '|' marks a line
  // break: "Sent.|Saved" shows on two lines but is logged unchanged.
  std::string line(text);
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  // The caption is a view, so its length is given to %.* rather than relying on a NUL.
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(kCaption.size()), kCaption.data(),
               line.c_str());

  QString shown = FromUtf8(text);
  shown.replace(u'|', u'\n');
  auto* box =
      new QMessageBox(QMessageBox::Information, FromUtf8(kCaption), shown, QMessageBox::Ok, this);
  box->setTextFormat(Qt::PlainText);
  // Nothing keeps the pointer, so the box frees itself once it is closed.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);  // the caller goes on; nothing waits for the user
  box->show();
}

// A minimized window counts as not shown, even though it is visible on the task bar.
bool MainWindow::IsShown() const { return isVisible() && !isMinimized(); }

void MainWindow::ShowWindow() {
  // A window the rules asked for must not be hidden when a tray turns up later.
  if (tray_wait_ != nullptr) tray_wait_->stop();  // it was asked for: it stays
  // Only the minimized bit is cleared, so a maximized window comes back maximized.
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
}

void MainWindow::HideWindow() {
  // Without a notification area a hidden window could not be brought back:
  // it goes to the task bar instead.
  if (tray_->Available()) {
    hide();
  } else {
    showMinimized();
    WaitForTray();
  }
}

// Checks once a second whether a notification area has come; if so, a window
// still minimized goes there. One opened meanwhile stays open.
void MainWindow::WaitForTray() {
  // The timer is made once and reused. Each call restarts the count, so the wait is
  // kTrayWaitSeconds one-second ticks, 120 s, from the latest hide. If the time runs out, the
  // window simply stays on the task bar.
  if (tray_wait_ == nullptr) {
    tray_wait_ = new QTimer(this);
    tray_wait_->setInterval(1000);
    connect(tray_wait_, &QTimer::timeout, this, [this] {
      // It stops once the window is restored or closed for good.
      if (!isMinimized() || closed_) {
        tray_wait_->stop();
      } else if (tray_->Available()) {
        // Minimized and hidden, as when minimized with a notification area.
        tray_wait_->stop();
        hide();
      } else if (++tray_wait_checks_ >= kTrayWaitSeconds) {
        tray_wait_->stop();
      }
    });
  }
  tray_wait_checks_ = 0;
  tray_wait_->start();
}

void MainWindow::BringToFront() {
  ShowWindow();
  // The window stays on top until ReleaseTopmost; ShowAbout releases it so the About window is not
  // covered.
  SetTopmost(true);
  raise();
  activateWindow();
  // A tip or box opened just before stays in sight above the window.
  for (QDialog* dialog : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
    if (dialog->isVisible()) dialog->raise();
  }
}

void MainWindow::ReleaseTopmost() { SetTopmost(false); }

void MainWindow::SetTopmost(bool topmost) {
  // If the on-top flag already matches, nothing is changed and the window is not disturbed.
  const Qt::WindowFlags flags = windowFlags().setFlag(Qt::WindowStaysOnTopHint, topmost);
  if (flags == windowFlags()) return;
  // setWindowFlags would re-create the desktop's window at once, hiding it;
  // the desktop only needs to hear the new stacking wish. A hidden window is
  // still re-created when it next shows: its place, given as the program's
  // own, keeps the desktop from placing it anew.
  overrideWindowFlags(flags);
  if (QWindow* shown = windowHandle()) {
    shown->setFlags(flags);
    shown->setPosition(shown->position());
  }
}

void MainWindow::SetTrayIcon(std::string_view icon, std::string_view tip) {
  // The icon name is looked up in the data folder first, else the built-in copy is used.
  tray_->Show(DataFolderOrBuiltInIcon(icon), FromUtf8(tip));
}

void MainWindow::TrayClicked(TrayIcon::Button button) {
  if (logic_ == nullptr) return;
  if (button == TrayIcon::Button::Left) {
    logic_->TrayClicked();
  } else {
    // The menu is built from the rules' menu text and placed at the tray icon's area; whatever is
    // chosen is handed back to the rules.
    logic_->TrayMenuChosen(menu_->Choose(FromUtf8(logic_->TrayMenuText()), tray_->Area()));
  }
}

void MainWindow::NotifyNewMessage(std::string_view from, std::string_view first_line) {
  // An empty sender gives the general new-messages title instead.
  notifier_->Notify(FromUtf8(from.empty() ? kTipNewMessages : from), FromUtf8(first_line));
}

void MainWindow::PlaySound(std::string_view file) {
  // One sound effect is made lazily and reused. Its source is set only when it changes, so playing
  // the same file again does not reload it.
  if (sound_ == nullptr) sound_ = new QSoundEffect(this);
  const QUrl source = DataFolderOrBuiltInUrl(file);
  if (sound_->source() != source) sound_->setSource(source);
  sound_->play();
}

void MainWindow::ShowRestoreTip() {
  // An open tip is brought forward rather than shown twice; the QPointer goes null once the tip is
  // gone.
  if (tip_ != nullptr) {
    tip_->raise();
    return;
  }
  tip_ = new RestoreTip(this);
  // The tip's switch-off is passed on as the window's own signal.
  connect(tip_, &RestoreTip::switchedOff, this, &MainWindow::restoreTipSwitchedOff);
  tip_->show();
}

void MainWindow::CloseForGood() {
  // Queued: the caller may be deep inside the rules, which the shutdown ends.
  QMetaObject::invokeMethod(
      this,
      [this] {
        closing_for_good_ = true;
        close();
      },
      Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing for good is also taken when the rules set gCloseRequested in the program state,
  // without CloseForGood being called.
  const bool for_good = closing_for_good_ || (program_ != nullptr && program_->gCloseRequested);
  if (!for_good) {
    event->ignore();
    HideWindow();
    return;
  }
  event->accept();
  // A second close, for example File Exit during shutdown, is accepted but does not repeat the
  // teardown or emit closedForGood again.
  if (closed_) return;
  closed_ = true;
  if (timer_ != nullptr) timer_->stop();
  tray_->Remove();
  if (tip_ != nullptr) tip_->close();
  emit closedForGood();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) {
    // Only gaining activation is reported; losing it is ignored.
    if (isActiveWindow() && logic_ != nullptr) logic_->FocusGained();
  } else if (event->type() == QEvent::WindowStateChange && isMinimized() && tray_->Available()) {
    // The window lives in the notification area, not on the task bar.
    // It stays minimized while hidden: un-minimizing maps it again on X11.
    QTimer::singleShot(0, this, [this] {
      // Hiding is deferred until the state change has finished, and rechecked in case the window
      // was restored meanwhile.
      if (isMinimized()) hide();
    });
  }
}

// The whole program is asked to quit, as when the desktop session ends: the
// window closes for good instead of hiding, which would hold the quit up.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
    // This only marks the close as final; the close that comes with the quit then passes
    // closeEvent instead of hiding.
    closing_for_good_ = true;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace messenger
