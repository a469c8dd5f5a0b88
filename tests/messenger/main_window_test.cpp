// The main window as a user meets it, driven by the real rules over a fake
// network: its controls, the To list, the status bar, text shown as typed and
// never as markup, message boxes that do not wait, and a close that only hides.
#include "messenger/windows/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusServer>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>
#include <QtTest>
#include <memory>

#include "messenger/main_window_logic.h"
#include "messenger/options_form.h"
#include "messenger/program_constants.h"
#include "messenger/this_messenger.h"
#include "messenger/windows/data_folder_file.h"
#include "messenger/windows/restore_tip.h"
#include "support/fake_network.h"
#include "support/object_thread.h"
#include "support/recorded_notices.h"

namespace {

using messenger::MainWindow;
using testing_support::FakeNetwork;

// The desktop around the window, played by the test.
class FakeTray final : public messenger::TrayIcon {
 public:
  [[nodiscard]] bool Available() const override { return available; }
  void OnClick(Clicked clicked) override { clicked_ = std::move(clicked); }
  void Show(const QIcon& icon, const QString& text) override {
    shown = !icon.isNull();
    tip = text;
  }
  void Remove() override { shown = false; }
  [[nodiscard]] QRect Area() const override { return {}; }
  void Click(Button button) { clicked_(button); }

  bool available = false;  // as on a desktop without a notification area
  bool shown = false;
  QString tip;

 private:
  Clicked clicked_;
};

// Answers every menu with the item the test chose beforehand.
class FakeMenu final : public messenger::PopupMenu {
 public:
  int Choose(const QString& text, const QRect& /*beside*/) override {
    texts << text;
    return answer;
  }
  QStringList texts;
  int answer = 0;
};

class FakeNotifier final : public messenger::Notifier {
 public:
  void Notify(const QString& summary, const QString& body) override {
    notes << summary + "|" + body;
  }
  QStringList notes;
};

class StillClock final : public wirelay::Clock {
 public:
  [[nodiscard]] wirelay::LocalStamp Now() const override {
    return {wirelay::DayNumber(2026, 12, 16), 15 * 360000 + 1};
  }
};

// Plays the desktop's notification service at the far end of a bus.
class NotificationService final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  QStringList calls;

 public slots:
  uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints,
              int timeout) {
    calls << QStringList{app,
                         QString::number(replaces),
                         icon,
                         summary,
                         body,
                         actions.join(u','),
                         hints.value("category").toString(),
                         hints.value("suppress-sound").toString(),
                         QString::number(timeout)}
                 .join(u'|');
    return static_cast<uint>(calls.size());
  }
};

// One copy of the program with its window, on a node of a fake network, its
// data files in a folder of its own.
struct Desk {
  Desk(FakeNetwork& network, const QString& folder,
       const std::vector<messenger::ToListRecord>& known = {}, bool office_address_book = false)
      : node(network.AddNode()),
        thread(node),
        settings(std::filesystem::path(folder.toStdString()) / "tarnwick_bureau_telegraph.ini"),
        window(FakeDesktop()) {
    const std::filesystem::path path = folder.toStdString();
    std::filesystem::create_directories(path);
    program.NameDescription = node.NetName() + " desk";
    program.own_id = node.LocalNetID();
    messages.Open(path);
    to_list.Open(path);
    for (const auto& person : known) to_list.Insert(person);
    logic = std::make_unique<messenger::MainWindowLogic>(messenger::MainWindowLogic::Parts{
        window, messages, to_list, settings, program, thread.dispatcher(), notices, clock, {}});
    window.Attach(*logic, program, path);
    logic->state().ALTERNATEADDRESSBOOK = office_address_book;
    logic->Open();
    window.SetTrayIcon(messenger::kIconNormal, messenger::kTipNormal);
    logic->StartMessenger();
    window.show();
  }
  ~Desk() { logic->Close(); }

  template <class Widget>
  Widget* Find(const char* name) {
    return window.findChild<Widget*>(QString::fromLatin1(name));
  }
  QComboBox* People() { return Find<QComboBox>("PEOPLECOMBO"); }
  QPlainTextEdit* TextField() { return Find<QPlainTextEdit>("TEXTFIELD"); }
  // The menu item of that text, in any menu.
  QAction* MenuItem(const QString& text) {
    for (QAction* menu : window.menuBar()->actions()) {
      for (QAction* item : menu->menu()->actions()) {
        if (item->text() == text) return item;
      }
    }
    return nullptr;
  }
  // Tools, Refresh 'To List': a copy started after the others learns of them.
  void RefreshToList() { MenuItem("&Refresh 'To List'")->trigger(); }
  void Click(const char* button) { QTest::mouseClick(Find<QToolButton>(button), Qt::LeftButton); }
  // The row the To list shows `name` in, or -1.
  int Row(const QString& name) { return People()->findText(name, Qt::MatchExactly); }
  messenger::Desktop FakeDesktop() {
    auto fake_tray = std::make_unique<FakeTray>();
    auto fake_menu = std::make_unique<FakeMenu>();
    auto fake_notifier = std::make_unique<FakeNotifier>();
    tray = fake_tray.get();
    tray_menu = fake_menu.get();
    notifier = fake_notifier.get();
    return {std::move(fake_tray), std::move(fake_menu), std::move(fake_notifier)};
  }
  // The tray menu's text, and what the chosen item did.
  QString RightClickAndChoose(int item) {
    tray_menu->answer = item;
    tray->Click(messenger::TrayIcon::Button::Right);
    return tray_menu->texts.isEmpty() ? QString() : tray_menu->texts.last();
  }
  [[nodiscard]] bool Topmost() const {
    return window.windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
           window.windowHandle() != nullptr &&
           window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
  }

  testing_support::FakeNode& node;
  testing_support::PumpedThread thread;
  messenger::MessagesFile messages;
  messenger::ToListFile to_list;
  messenger::Settings settings;
  messenger::ProgramState program;
  testing_support::RecordedNotices notices;
  StillClock clock;
  FakeTray* tray = nullptr;  // owned by the window
  FakeMenu* tray_menu = nullptr;
  FakeNotifier* notifier = nullptr;
  MainWindow window;
  std::unique_ptr<messenger::MainWindowLogic> logic;
};

// Every picture the program shows, by the name an office's own file has.
constexpr const char* kPictures[] = {
    "Main.ico",    "Send.ico",        "Edit.ico",     "Read.ico",     "Back.ico",    "Forward.ico",
    "Address.ico", "AddressBook.ico", "taskbar1.ico", "taskbar2.ico", "taskbar3.ico"};

// A picture of one colour, to tell an office's own icon from a built-in one.
QImage SolidIcon(Qt::GlobalColor colour) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

QColor Centre(const QIcon& icon, int size) {
  return icon.pixmap(size).toImage().pixelColor(size / 2, size / 2);
}

// How many pixels of the picture are not see-through.
int Covered(const QImage& image) {
  int covered = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) covered += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
  }
  return covered;
}

// Hands on the events of every desk until none is left.
void Settle(std::initializer_list<Desk*> desks) {
  for (int round = 0; round < 100; ++round) {
    int handed = 0;
    for (Desk* desk : desks) handed += desk->thread.Pump();
    if (handed == 0) return;
  }
  QFAIL("events kept coming");
}

// The message boxes open now, by text.
QStringList OpenBoxes() {
  QStringList texts;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
      texts << box->text();
    }
  }
  return texts;
}

int VisibleWindowsTitled(const QString& title) {
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    count += widget->isVisible() && widget->windowTitle() == title ? 1 : 0;
  }
  return count;
}

// Takes the addresses the windows hand to the desktop's programs, in their place.
class DesktopCatcher final : public QObject {
  Q_OBJECT

 public:
  explicit DesktopCatcher(QStringList schemes) : schemes_(std::move(schemes)) {
    for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, this, "Open");
  }
  ~DesktopCatcher() override {
    for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
  }
  Q_INVOKABLE void Open(const QUrl& url) { opened << url; }

  QList<QUrl> opened;

 private:
  QStringList schemes_;
};

// Clicks the first letters of a label's only link.
void ClickLink(QLabel* label) {
  const QRect text = label->contentsRect();
  QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(text.left() + 3, text.center().y()));
}

// Whether `label` shows `text` letter for letter, as wide as plain text is,
// not as the markup it could be read as.
bool ShowsPlain(const QLabel& label, const QString& text) {
  return label.text() == text && label.textFormat() == Qt::PlainText &&
         label.sizeHint().width() >= label.fontMetrics().horizontalAdvance(text);
}

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    network_ = std::make_unique<FakeNetwork>();
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
  }
  void cleanup() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMessageBox*>(widget) != nullptr) delete widget;
    }
    folder_.reset();
    network_.reset();
  }

  void controlsCarryTheirNamesTextsAndTips() {
    Desk me(*network_, folder_->filePath("me"));
    QCOMPARE(me.window.windowTitle(), QString("Tarnwick Bureau Telegraph"));

    struct Button {
      const char* name;
      QString text;
      QString tip;
      bool enabled;
    };
    const Button buttons[] = {
        {"SEND", "&Send", "Send Message", true},
        {"NEW", "&New", "Clears the message", true},
        {"DONE", "&Done", "Mark the message as done (you don't need to see the message anymore)",
         true},
        {"BACK", "&Back", "Go back one message", true},
        {"FORWARD", "F&orward", "Go forward one message", true},
        {"ADDRESSES", "&Address", "Address Book", true},
        {"EDITPEOPLECOMBO", "", "Edit the list of people you can send messages to", true},
    };
    int last_x = -1;
    for (const Button& b : buttons) {
      auto* button = me.Find<QToolButton>(b.name);
      QVERIFY2(button != nullptr, b.name);
      QCOMPARE(button->text(), b.text);
      QCOMPARE(button->toolTip(), b.tip);
      QCOMPARE(button->isEnabled(), b.enabled);
      if (b.text.isEmpty()) continue;
      // The toolbar keeps the order of the table.
      const int x = button->mapTo(&me.window, QPoint(0, 0)).x();
      QVERIFY2(x > last_x, b.name);
      last_x = x;
    }
    QVERIFY(me.People() != nullptr);
    QVERIFY(me.TextField() != nullptr);
    // The progress bar shows only while a transfer moves it.
    auto* progress = me.Find<QProgressBar>("OURPROGRESS");
    QVERIFY(progress != nullptr && !progress->isVisible());
    progress->setValue(40);
    QVERIFY(progress->isVisible());
    progress->setValue(progress->maximum());
    QVERIFY(!progress->isVisible());

    QStringList menus;
    QStringList tools;
    for (QAction* menu : me.window.menuBar()->actions()) {
      menus << menu->text();
      if (menu->text() != "&Tools") continue;
      for (QAction* item : menu->menu()->actions()) {
        tools << (item->isSeparator() ? "-" : item->text());
      }
    }
    QCOMPARE(menus, QStringList({"&File", "&Tools", "&Help"}));
    QCOMPARE(tools, QStringList({"&Address Book...", "&View History...", "-", "&Edit 'To List'...",
                                 "&Refresh 'To List'", "Remote &Shutdown...", "-", "&Options..."}));
  }

  void toListShowsNamesAndWhoIsOnlineAsPlainText() {
    // Someone known from an earlier day, whose name looks like markup.
    Desk me(*network_, folder_->filePath("me"), {{"<b>x</b>", "pc9", 9001, 1}});
    Desk other(*network_, folder_->filePath("other"));
    other.RefreshToList();
    Settle({&me, &other});

    QAbstractItemModel* model = me.People()->model();
    QCOMPARE(model->columnCount(), 3);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString("Name"));
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QString("Online"));
    const auto& people = me.logic->people();
    QCOMPARE(model->rowCount(), static_cast<int>(people.size()));
    const int markup = me.Row("<b>x</b>");
    const int online = me.Row("pc2 desk");
    QVERIFY(markup >= 0 && online >= 0);
    QCOMPARE(model->index(markup, 2).data().toString(), QString("no"));
    QCOMPARE(model->index(online, 2).data().toString(), QString("yes"));
    QCOMPARE(people.at(static_cast<std::size_t>(online)).NAME, std::string("pc2 desk"));
    auto* popup = qobject_cast<QTreeView*>(me.People()->view());
    QVERIFY(popup != nullptr && !popup->isColumnHidden(2));
    QVERIFY2(popup->isColumnHidden(1), "only the name and whether online show");

    // Nobody is chosen until the user chooses; the choice survives a refresh.
    QCOMPARE(me.People()->currentIndex(), -1);
    me.People()->setCurrentIndex(online);
    me.logic->RefreshToList();
    Settle({&me, &other});
    QCOMPARE(me.People()->currentText(), QString("pc2 desk"));

    // A status text or a box with such a name shows it letter for letter.
    auto* status = me.Find<QLabel>("STATUS");
    me.window.SetStatus(messenger::MainView::Zone::Status, "Received <b>x</b>");
    QVERIFY(ShowsPlain(*status, "Received <b>x</b>"));
    me.window.ShowMessageBox("Received <b>x</b>|<i>y</i>");
    QCOMPARE(OpenBoxes(), QStringList{"Received <b>x</b>\n<i>y</i>"});
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(widget)) {
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QVERIFY(!box->isModal());
      }
    }
  }

  void aMessageArrivesWithItsLineBreaksAndIsCounted() {
    Desk me(*network_, folder_->filePath("me"));
    Desk other(*network_, folder_->filePath("other"));
    other.RefreshToList();
    Settle({&me, &other});
    QCOMPARE(me.Find<QLabel>("UNREAD")->text(), QString("0 unread"));

    // The other user chooses, types two lines and presses Send.
    other.People()->setCurrentIndex(other.Row("pc1 desk"));
    other.TextField()->setFocus();
    QTest::keyClicks(other.TextField(), "Lunch?");
    QTest::keyClick(other.TextField(), Qt::Key_Return);
    QTest::keyClicks(other.TextField(), "At <one>");
    other.Click("SEND");
    Settle({&me, &other});

    QCOMPARE(me.logic->current()->TEXT, std::string("Lunch?\r\nAt <one>"));
    const QString shown = me.TextField()->toPlainText();
    QVERIFY2(shown.endsWith("\n\nLunch?\nAt <one>"), qPrintable(shown));
    QVERIFY(!shown.contains(u'\r'));
    QVERIFY(shown.contains("\n Message from: pc2 desk\n"));
    QCOMPARE(me.Find<QLabel>("UNREAD")->text(), QString("1 of 1 unread"));
    QCOMPARE(me.Find<QLabel>("STATUS")->text(), QString("New message received"));
    QCOMPARE(me.People()->currentText(), QString("pc2 desk"));
    QCOMPARE(other.Find<QLabel>("STATUS")->text(), QString("Message sent successfully."));

    // Done on the only message empties the field and puts the window away.
    me.Click("DONE");
    QCOMPARE(me.TextField()->toPlainText(), QString());
    QCOMPARE(me.Find<QLabel>("UNREAD")->text(), QString("0 unread"));
    QVERIFY2(me.window.isMinimized(), "no notification area to hide into");
  }

  void typedTextIsKeptWhenAMessageArrivesAndTheTipCanBeSwitchedOff() {
    Desk me(*network_, folder_->filePath("me"));
    Desk other(*network_, folder_->filePath("other"));
    other.RefreshToList();
    Settle({&me, &other});
    QSignalSpy switched_off(&me.window, &MainWindow::restoreTipSwitchedOff);

    me.People()->setCurrentIndex(me.Row("pc2 desk"));
    me.TextField()->setPlainText("half a thought");
    other.People()->setCurrentIndex(other.Row("pc1 desk"));
    other.TextField()->setPlainText("Are you there?");
    other.Click("SEND");
    Settle({&me, &other});

    QCOMPARE(me.Find<QToolButton>("NEW")->text(), QString("&Restore"));
    auto* tip = me.window.findChild<messenger::RestoreTip*>();
    QVERIFY(tip != nullptr && tip->isVisible());
    QCOMPARE(tip->windowTitle(), QString("Tarnwick Bureau Telegraph Tip"));
    tip->findChild<QCheckBox*>()->click();
    QCOMPARE(switched_off.count(), 1);
    QTRY_VERIFY(me.window.findChild<messenger::RestoreTip*>() == nullptr);

    me.Click("NEW");
    QCOMPARE(me.TextField()->toPlainText(), QString("half a thought"));
    QCOMPARE(me.Find<QToolButton>("NEW")->text(), QString("&New"));
  }

  void sendWithNobodyChosenTellsTheUserAndWaitsForNothing() {
    Desk me(*network_, folder_->filePath("me"));
    me.TextField()->setPlainText("hello");
    me.Click("SEND");
    QCOMPARE(OpenBoxes(), QStringList{"Please select someone to send the message to"});
    QVERIFY(me.node.sent.empty());
  }

  void editToListDeletesTheChosenRowAndTheListIsSavedOnClose() {
    Desk me(*network_, folder_->filePath("me"),
            {{"Ann", "pc11", 11, 1}, {"Bob", "pc12", 12, 1}, {"Cy", "pc13", 13, 1}});
    me.People()->setCurrentIndex(me.Row("Cy"));
    me.node.announcements.clear();

    // What the user sees and does while the window waits for them.
    struct Seen {
      QString caption;
      QString prompt;
      QStringList columns;
      QString delete_tip;
      QStringList rows_after_first;
      int chosen_after_first = -2;
      QStringList rows_after_second;
      int chosen_after_second = -2;
      QStringList rows_after_third;
      bool delete_greyed_with_nobody_chosen = false;
      bool modal = false;
      bool saved_while_open = true;
    } seen;
    QTimer::singleShot(0, &me.window, [&] {
      auto* window = me.window.findChild<QDialog*>("EDITTOLIST");
      if (window == nullptr) return;
      const auto close = qScopeGuard([window] { window->reject(); });
      seen.modal = window->isModal() && window->isVisible();
      seen.caption = window->windowTitle();
      if (auto* prompt = window->findChild<QLabel*>()) seen.prompt = prompt->text();
      auto* list = window->findChild<QTreeView*>("PEOPLELIST");
      auto* remove = window->findChild<QPushButton*>("DELETE");
      if (list == nullptr || remove == nullptr) return;
      seen.delete_tip = remove->toolTip();
      QAbstractItemModel* model = list->model();
      for (int column = 0; column < model->columnCount(); ++column) {
        if (!list->isColumnHidden(column)) {
          seen.columns << model->headerData(column, Qt::Horizontal).toString();
        }
      }
      auto rows = [&] {
        QStringList shown;
        for (int row = 0; row < model->rowCount(); ++row) {
          shown << model->index(row, 0).data().toString() + " " +
                       model->index(row, 1).data().toString() + " " +
                       model->index(row, 2).data().toString();
        }
        return shown;
      };
      auto chosen = [&] {
        const QModelIndexList picked = list->selectionModel()->selectedRows();
        return picked.isEmpty() ? -1 : picked.first().row();
      };
      // The user clicks Bob, the middle one, and deletes twice, then once more.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                        list->visualRect(model->index(1, 0)).center());
      QTest::mouseClick(remove, Qt::LeftButton);
      seen.rows_after_first = rows();
      seen.chosen_after_first = chosen();
      QTest::mouseClick(remove, Qt::LeftButton);
      seen.rows_after_second = rows();
      seen.chosen_after_second = chosen();
      seen.delete_greyed_with_nobody_chosen = !remove->isEnabled();
      QTest::mouseClick(remove, Qt::LeftButton);
      seen.rows_after_third = rows();
      std::int64_t count = 0;
      me.to_list.Count(messenger::ToListKey::NameKey, count);
      seen.saved_while_open = count != 3;
      QTest::mouseClick(window->findChild<QPushButton*>("CLOSE"), Qt::LeftButton);
    });
    me.Click("EDITPEOPLECOMBO");

    QVERIFY(seen.modal);
    QCOMPARE(seen.caption, QString("Tarnwick Bureau Telegraph - Edit the To List"));
    QCOMPARE(seen.prompt, QString("To List:"));
    QCOMPARE(seen.columns, QStringList({"Name", "NetName", "Online"}));
    QCOMPARE(seen.delete_tip, QString("Remove the selected name from the list"));
    QCOMPARE(seen.rows_after_first, QStringList({"Ann pc11 no", "Cy pc13 no"}));
    QCOMPARE(seen.chosen_after_first, 1);  // Cy moved up into the deleted row
    QCOMPARE(seen.rows_after_second, QStringList({"Ann pc11 no"}));
    QCOMPARE(seen.chosen_after_second, -1);  // the last row leaves nothing chosen
    QVERIFY(seen.delete_greyed_with_nobody_chosen);
    QCOMPARE(seen.rows_after_third, QStringList({"Ann pc11 no"}));
    QVERIFY(!seen.saved_while_open);

    // Closed: the network hears of this copy and the file keeps Ann alone.
    QVERIFY(me.window.findChild<QDialog*>("EDITTOLIST") == nullptr);
    QVERIFY(std::find(me.node.announcements.begin(), me.node.announcements.end(),
                      std::pair{1, 2}) != me.node.announcements.end());
    me.to_list.SetToStart(messenger::ToListKey::NameKey);
    messenger::ToListRecord record;
    QStringList saved;
    while (me.to_list.Next(record).ok()) saved << QString::fromStdString(record.NAME);
    QCOMPARE(saved, QStringList{"Ann"});
    QCOMPARE(me.People()->count(), 1);
    QCOMPARE(me.People()->currentIndex(), -1);  // Cy, who was chosen, is gone
  }

  void aboutShowsTheProgramAndLinksToItsMakerOnceAtATime() {
    Desk me(*network_, folder_->filePath("me"));
    DesktopCatcher desktop({"https", "mailto"});
    QAction* about = me.MenuItem("&About");
    QVERIFY(about != nullptr && about->isEnabled());
    about->trigger();
    about->trigger();

    const auto windows = me.window.findChildren<QDialog*>("ABOUT");
    QCOMPARE(windows.size(), 1);
    QDialog* window = windows.first();
    QVERIFY(window->isVisible() && !window->isModal());
    QCOMPARE(window->windowTitle(), QString("About Tarnwick Bureau Telegraph"));
    QCOMPARE(window->findChild<QLabel*>("NAME")->text(), QString("Bureau Telegraph"));
    QCOMPARE(window->findChild<QLabel*>("VERSION")->text(), QString("Version 1.4b build 43"));
    bool has_picture = false;
    for (QLabel* label : window->findChildren<QLabel*>()) {
      has_picture = has_picture || !label->pixmap().isNull();
    }
    QVERIFY(has_picture);

    ClickLink(window->findChild<QLabel*>("WEBSITE"));
    ClickLink(window->findChild<QLabel*>("EMAIL"));
    QCOMPARE(desktop.opened, QList<QUrl>({QUrl("https://www.tarnwick.example/"),
                                          QUrl("mailto:telegraph@tarnwick.example")}));

    auto* ok = window->findChild<QPushButton*>("OK");
    QCOMPARE(ok->text(), QString("O&K"));
    ok->click();
    QTRY_VERIFY(me.window.findChild<QDialog*>("ABOUT") == nullptr);
    about->trigger();
    QCOMPARE(me.window.findChildren<QDialog*>("ABOUT").size(), 1);
  }

  // Tools, Options: the boxes act at once, Save writes, Cancel writes
  // nothing, and the Remote Shutdown item follows the administrator flag.
  void optionsSaveAndCancelAsTheUserExpects() {
    Desk me(*network_, folder_->filePath("me"));
    const QString own_name = QString::fromStdString(me.program.NameDescription);
    QAction* remote = me.MenuItem("Remote &Shutdown...");
    QVERIFY(remote != nullptr && !remote->isVisible());
    struct Visit {
      QString caption;
      QString group;
      QString name_shown;
      bool admin_flag_while_open = false;
    } seen;
    // Opens the window, ticks the boxes, types the name and leaves by `button`.
    auto visit = [&](bool admin, bool no_tip, const QString& name, const char* button) {
      QTimer::singleShot(0, &me.window, [&, admin, no_tip, name, button] {
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (window == nullptr || window->objectName() != "TOOLSOPTIONS") return;
        const auto close = qScopeGuard([window] { window->reject(); });
        seen.caption = window->windowTitle();
        if (auto* group = window->findChild<QGroupBox*>()) seen.group = group->title();
        auto* field = window->findChild<QLineEdit*>("TEMPDESCRIPTION");
        auto* admin_box = window->findChild<QCheckBox*>("ADMINRIGHTS");
        auto* tip_box = window->findChild<QCheckBox*>("DONTSHOWRESTORETIP");
        if (field == nullptr || admin_box == nullptr || tip_box == nullptr) return;
        seen.name_shown = field->text();
        if (admin_box->isChecked() != admin) admin_box->click();
        if (tip_box->isChecked() != no_tip) tip_box->click();
        seen.admin_flag_while_open = me.program.gAdminRights;
        field->setText(name);
        QTest::mouseClick(window->findChild<QPushButton*>(button), Qt::LeftButton);
      });
      me.MenuItem("&Options...")->trigger();
    };

    visit(true, false, "Front Desk", "SAVE");
    QCOMPARE(seen.caption, QString("Tarnwick Bureau Telegraph - Options"));
    QCOMPARE(seen.group, QString(" Options "));
    QCOMPARE(seen.name_shown, own_name);
    QVERIFY(seen.admin_flag_while_open);
    QVERIFY(remote->isVisible());
    QCOMPARE(OpenBoxes(),
             QStringList(QString::fromLatin1(messenger::OptionsForm::kNameChangeNote)));
    QCOMPARE(me.settings.ReadText("Name"), std::string("Front Desk"));
    QVERIFY(me.settings.ReadFlag("AdminRights", false));
    QCOMPARE(me.program.NameDescription, own_name.toStdString());

    // Cancel: the flags stay as clicked for this run, the file as saved.
    visit(false, true, "Someone Else", "CLOSE");
    QCOMPARE(seen.name_shown, own_name);
    QVERIFY(!remote->isVisible());
    QVERIFY(me.program.gDontShowRestoreTip);
    QVERIFY(me.settings.ReadFlag("AdminRights", false));
    QVERIFY(!me.settings.ReadFlag("DontShowRestoreTip", true));
    QCOMPARE(me.settings.ReadText("Name"), std::string("Front Desk"));
  }

  void theAddressBookOpensTheOfficeLinkOrElseTheProgramsOwn_data() {
    QTest::addColumn<bool>("link");
    QTest::newRow("no link") << false;
    QTest::newRow("AddressBook.lnk") << true;
  }
  void theAddressBookOpensTheOfficeLinkOrElseTheProgramsOwn() {
    QFETCH(bool, link);
    Desk me(*network_, folder_->filePath("me"), {}, link);
    DesktopCatcher desktop({"file"});
    QAction* item = me.MenuItem("&Address Book...");
    QVERIFY(item != nullptr && item->isEnabled());
    QVERIFY(me.Find<QToolButton>("ADDRESSES")->isEnabled());

    me.Click("ADDRESSES");
    item->trigger();
    const QUrl book = QUrl::fromLocalFile(QDir::current().absoluteFilePath("AddressBook.lnk"));
    QCOMPARE(desktop.opened, link ? QList<QUrl>({book, book}) : QList<QUrl>());
    QCOMPARE(me.logic->state().LOADNORMALADDRESSBOOK, !link);
    // Each press opens a window of its own.
    QCOMPARE(VisibleWindowsTitled("Address Book"), link ? 0 : 2);
  }

  void eachRemoteShutdownOpensAWindowOfItsOwn() {
    Desk me(*network_, folder_->filePath("me"));
    Desk other(*network_, folder_->filePath("other"));
    other.logic->StartOtherServices();
    me.window.ShowRemoteShutdownItem(true);
    me.MenuItem("Remote &Shutdown...")->trigger();
    me.MenuItem("Remote &Shutdown...")->trigger();
    QCOMPARE(VisibleWindowsTitled("Remotely ShutDown Tarnwick Bureau Telegraph"), 2);
    // Each lists the other copy, and neither lists this one.
    for (auto* window : me.window.findChildren<QDialog*>("REMOTESHUTDOWN")) {
      QCOMPARE(window->findChild<QTreeView*>("SERVERSLIST")->model()->rowCount(), 1);
    }
  }

  void eachViewHistoryOpensAWindowOfItsOwn() {
    Desk me(*network_, folder_->filePath("me"));
    Desk other(*network_, folder_->filePath("other"));
    other.RefreshToList();
    Settle({&me, &other});
    other.People()->setCurrentIndex(other.Row("pc1 desk"));
    QTest::keyClicks(other.TextField(), "Lunch?");
    other.Click("SEND");
    Settle({&me, &other});
    QCOMPARE(me.Find<QLabel>("UNREAD")->text(), QString("1 of 1 unread"));

    me.MenuItem("&View History...")->trigger();
    me.MenuItem("&View History...")->trigger();
    QCOMPARE(VisibleWindowsTitled("Message History"), 2);
    // Deleting the unread message there counts it out here at once.
    auto* history = me.window.findChild<QDialog*>("VIEWHISTORY");
    QVERIFY(history != nullptr);
    QTest::mouseClick(history->findChild<QPushButton*>("DELETE"), Qt::LeftButton);
    QCOMPARE(me.Find<QLabel>("UNREAD")->text(), QString("0 unread"));
  }

  void theTextFieldTakesNoMoreThanItsLimit() {
    Desk me(*network_, folder_->filePath("me"));
    QPlainTextEdit* field = me.TextField();
    field->setPlainText(QString(MainWindow::kTextLimit - 10, u'a') + "end");
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(5);
    field->setTextCursor(cursor);
    field->insertPlainText(QString(20, u'b'));  // a paste into the middle

    const QString text = field->toPlainText();
    QCOMPARE(text.size(), MainWindow::kTextLimit);
    QVERIFY2(text.endsWith("aend"), "what was there stays whole");
    QCOMPARE(text.mid(5, 8), QString(7, u'b') + "a");
  }

  void builtInPicturesAndSoundStandInForMissingFiles() {
    const QString before = QDir::currentPath();
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    QVERIFY(QDir::setCurrent(folder_->path()));
    for (const char* name : kPictures) {
      const QString file = messenger::DataFolderOrBuiltIn(name);
      QVERIFY2(file.startsWith(':'), qPrintable(file));
      for (const int size : {16, 48}) {
        // Drawn at the size asked for, not a small picture blown up.
        const QImage image = messenger::DataFolderOrBuiltInIcon(name).pixmap(size).toImage();
        QVERIFY2(image.size() == QSize(size, size), name);
        QVERIFY2(Covered(image) > size * size / 10, name);
      }
    }
    // The three tray states can be told apart at the smallest size.
    const auto tray = [](const char* name) {
      return messenger::DataFolderOrBuiltInIcon(name).pixmap(16).toImage();
    };
    QVERIFY(tray("taskbar1.ico") != tray("taskbar2.ico"));
    QVERIFY(tray("taskbar1.ico") != tray("taskbar3.ico"));
    QVERIFY(tray("taskbar2.ico") != tray("taskbar3.ico"));
    QVERIFY(QFile(messenger::DataFolderOrBuiltIn("Alert.wav")).size() > 44);
    QCOMPARE(messenger::DataFolderOrBuiltInUrl("Alert.wav").scheme(), QString("qrc"));

    // The office's own file of that name wins.
    for (const char* name : kPictures) {
      QVERIFY(SolidIcon(Qt::red).save(folder_->filePath(name), "ICO"));
      QCOMPARE(messenger::DataFolderOrBuiltIn(name), folder_->filePath(name));
      QCOMPARE(Centre(messenger::DataFolderOrBuiltInIcon(name), 16), QColor(Qt::red));
    }
    QFile own(folder_->filePath("Alert.wav"));
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.close();
    QCOMPARE(messenger::DataFolderOrBuiltInUrl("Alert.wav"),
             QUrl::fromLocalFile(QFileInfo(own).absoluteFilePath()));
  }

  void theWindowWearsTheOfficesOwnIcons() {
    const QString before = QDir::currentPath();
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    QVERIFY(QDir::setCurrent(folder_->path()));
    const std::pair<const char*, Qt::GlobalColor> files[] = {
        {"Main.ico", Qt::darkBlue}, {"Send.ico", Qt::red},  {"Edit.ico", Qt::green},
        {"Read.ico", Qt::blue},     {"Back.ico", Qt::cyan}, {"Forward.ico", Qt::magenta},
        {"Address.ico", Qt::yellow}};
    for (const auto& [name, colour] : files) {
      QVERIFY(SolidIcon(colour).save(folder_->filePath(name), "ICO"));
    }
    Desk me(*network_, folder_->filePath("me"));

    QCOMPARE(Centre(me.window.windowIcon(), 16), QColor(Qt::darkBlue));
    const std::pair<const char*, Qt::GlobalColor> buttons[] = {{"SEND", Qt::red},
                                                               {"NEW", Qt::green},
                                                               {"DONE", Qt::blue},
                                                               {"BACK", Qt::cyan},
                                                               {"FORWARD", Qt::magenta},
                                                               {"ADDRESSES", Qt::yellow},
                                                               {"EDITPEOPLECOMBO", Qt::green}};
    for (const auto& [button, colour] : buttons) {
      QCOMPARE(Centre(me.Find<QToolButton>(button)->icon(), 16), QColor(colour));
    }
  }

  void theTrayMenuFollowsTheWindowAndTheIcon() {
    Desk me(*network_, folder_->filePath("me"));
    Desk other(*network_, folder_->filePath("other"));
    me.tray->available = true;
    other.RefreshToList();
    Settle({&me, &other});
    QVERIFY(me.tray->shown);
    QCOMPARE(me.tray->tip, QString("Tarnwick Bureau Telegraph"));

    // Shown: Open is greyed; Hide puts the window away.
    QCOMPARE(me.RightClickAndChoose(2),
             QString("~&Open|&Hide|-|&Address Book|-|~&Reset Icon|-|E&xit"));
    QVERIFY(!me.window.isVisible());
    QCOMPARE(me.RightClickAndChoose(0),
             QString("&Open|~&Hide|-|&Address Book|-|~&Reset Icon|-|E&xit"));
    QVERIFY(!me.window.isVisible());

    // A message brings the window up, kept on top where it was, and tells the desktop.
    const QRect place = me.window.geometry();
    other.People()->setCurrentIndex(other.Row("pc1 desk"));
    other.TextField()->setPlainText("  \n<b>Lunch</b> & more?\nsecond line");
    other.Click("SEND");
    Settle({&me, &other});
    QVERIFY(me.window.isVisible());
    QVERIFY(me.Topmost());
    QCOMPARE(me.window.geometry(), place);
    QCOMPARE(me.tray->tip, QString("New Messages Received"));
    QCOMPARE(me.notifier->notes, QStringList{"pc2 desk|<b>Lunch</b> & more?"});

    // Reset Icon is offered only now, and puts the normal icon back.
    QCOMPARE(me.RightClickAndChoose(4),
             QString("~&Open|&Hide|-|&Address Book|-|&Reset Icon|-|E&xit"));
    QCOMPARE(me.tray->tip, QString("Tarnwick Bureau Telegraph"));
    QCOMPARE(me.logic->state().ICONSTATUS, 1);
    QCOMPARE(me.RightClickAndChoose(0),
             QString("~&Open|&Hide|-|&Address Book|-|~&Reset Icon|-|E&xit"));
    QCOMPARE(me.logic->state().POPUPSTR,
             std::string("~&Open|&Hide|-|&Address Book|-|~&Reset Icon|-|E&xit"));

    // The address book does not open underneath a window kept on top.
    me.RightClickAndChoose(3);
    QVERIFY(!me.Topmost());
    QVERIFY(me.window.isVisible());
    QCOMPARE(me.window.geometry(), place);
  }

  // At log-in the session may start the program before its panel.
  void aWindowHiddenBeforeTheNotificationAreaComesGoesThereWhenItDoes() {
    Desk me(*network_, folder_->filePath("me"));
    me.window.HideWindow();
    QVERIFY(me.window.isVisible());
    QVERIFY(me.window.isMinimized());

    me.tray->available = true;
    QTRY_VERIFY_WITH_TIMEOUT(!me.window.isVisible(), 5000);
    me.tray->Click(messenger::TrayIcon::Button::Left);
    QVERIFY(me.window.isVisible());
    QVERIFY(!me.window.isMinimized());
  }

  void aWindowOpenedWhileWaitingForTheNotificationAreaStaysOpen() {
    Desk me(*network_, folder_->filePath("me"));
    me.window.HideWindow();
    me.window.ShowWindow();
    me.tray->available = true;
    // Nothing happens to wait for: the check that would hide it comes once a
    // second, so a second and a half shows it did not.
    QTest::qWait(1500);
    QVERIFY(me.window.isVisible());
    QVERIFY(!me.window.isMinimized());
  }

  void aLeftClickBringsTheWindowBackReadyForTyping() {
    Desk me(*network_, folder_->filePath("me"));
    me.tray->available = true;
    me.TextField()->setPlainText("first line\nsecond line");
    QTextCursor at_end = me.TextField()->textCursor();
    at_end.movePosition(QTextCursor::End);
    me.TextField()->setTextCursor(at_end);
    me.window.HideWindow();
    QVERIFY(!me.window.isVisible());

    me.tray->Click(messenger::TrayIcon::Button::Left);
    QVERIFY(me.window.isVisible());
    QVERIFY(me.Topmost());
    QCOMPARE(me.TextField()->textCursor().position(), 0);
    QVERIFY(me.tray_menu->texts.isEmpty());
  }

  void aMenuIsBuiltFromItsText() {
    QMenu menu;
    messenger::FillMenu(menu, "&Open|~&Hide|-|&Address Book|-|~&Reset Icon|-|E&xit");
    QStringList items;
    for (QAction* action : menu.actions()) {
      items << (action->isSeparator() ? QString("-")
                                      : QString("%1 %2 %3")
                                            .arg(action->data().toInt())
                                            .arg(action->text())
                                            .arg(action->isEnabled() ? "on" : "greyed"));
    }
    QCOMPARE(items, QStringList({"1 &Open on", "2 &Hide greyed", "-", "3 &Address Book on", "-",
                                 "4 &Reset Icon greyed", "-", "5 E&xit on"}));
  }

  void notificationsShowTheirTextAsWritten() {
    QCOMPARE(messenger::NotificationBody("<b>Lunch</b> & more?"),
             QString("&lt;b&gt;Lunch&lt;/b&gt; &amp; more?"));
    QCOMPARE(messenger::NotificationBody("&amp;"), QString("&amp;amp;"));
  }

  void notificationsGoToTheDesktopsServiceAsPlainText() {
    QDBusServer server;
    QVERIFY(server.isConnected());
    NotificationService service;
    bool joined = false;
    connect(&server, &QDBusServer::newConnection, this, [&](const QDBusConnection& far_end) {
      QDBusConnection(far_end).registerObject("/org/freedesktop/Notifications", &service,
                                              QDBusConnection::ExportAllSlots);
      joined = true;
    });
    const QString name = "notifications " + QString::number(QCoreApplication::applicationPid());
    const auto leave = qScopeGuard([&] { QDBusConnection::disconnectFromPeer(name); });
    QDBusConnection bus = QDBusConnection::connectToPeer(server.address(), name);
    QVERIFY(bus.isConnected());
    QTRY_VERIFY(joined);

    messenger::DesktopNotifications desktop(bus);
    desktop.Notify("pc2 <desk>", "<b>Lunch</b> & more?");
    QTRY_COMPARE(service.calls, QStringList{"Tarnwick Bureau Telegraph|0||pc2 <desk>|"
                                            "&lt;b&gt;Lunch&lt;/b&gt; &amp; more?||im.received|"
                                            "true|-1"});

    // Without a bus the note is dropped without a word.
    QTest::failOnWarning(QRegularExpression("."));
    messenger::DesktopNotifications nowhere(QDBusConnection("not connected"));
    nowhere.Notify("pc2 desk", "hello");
  }

  void closingByTheUserOnlyPutsItAway_data() {
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("for_good");
    QTest::newRow("title bar") << 0 << true << false;
    QTest::newRow("title bar, no notification area") << 0 << false << false;
    QTest::newRow("title bar after a remote close-down") << 1 << true << true;
    QTest::newRow("File, Exit") << 2 << true << true;
    QTest::newRow("minimised") << 3 << true << false;
    QTest::newRow("minimised, no notification area") << 3 << false << false;
    QTest::newRow("tray menu, Exit") << 4 << true << true;
    QTest::newRow("the desktop session ends") << 5 << true << true;
  }
  void closingByTheUserOnlyPutsItAway() {
    QFETCH(int, how);
    QFETCH(bool, tray);
    QFETCH(bool, for_good);
    Desk me(*network_, folder_->filePath("me"));
    me.tray->available = tray;
    QSignalSpy closed(&me.window, &MainWindow::closedForGood);
    switch (how) {
      case 0:
        me.window.close();
        break;
      case 1:
        me.program.gCloseRequested = true;
        me.window.close();
        break;
      case 2:
        me.window.menuBar()->actions().at(0)->menu()->actions().at(0)->trigger();
        break;
      case 3:
        me.window.showMinimized();
        break;
      case 4:
        QCOMPARE(me.RightClickAndChoose(5),
                 QString("~&Open|&Hide|-|&Address Book|-|~&Reset Icon|-|E&xit"));
        break;
      default: {
        // What the session manager sends when the session ends.
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
        break;
      }
    }
    // Hidden into the notification area, or to the task bar where there is none.
    if (for_good || tray) {
      QTRY_VERIFY(!me.window.isVisible());
    } else {
      QTRY_VERIFY(me.window.isMinimized());
    }
    QCoreApplication::processEvents();
    QCOMPARE(closed.count(), for_good ? 1 : 0);
    QCOMPARE(me.tray->shown, !for_good);
    if (!for_good) {
      me.window.BringToFront();
      QVERIFY(me.window.isVisible() && !me.window.isMinimized());
    }
  }

 private:
  std::unique_ptr<FakeNetwork> network_;
  std::unique_ptr<QTemporaryDir> folder_;
};

}  // namespace

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
