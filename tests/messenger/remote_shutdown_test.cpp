// Remote close-down as the users meet it: the warning and close-down notices
// a copy shows, the administrator's Remote Shutdown window over a fake
// network, and the identities the Options window shows.
#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <memory>
#include <vector>

#include "messenger/main_window_logic.h"
#include "messenger/options_form.h"
#include "messenger/program_constants.h"
#include "messenger/remote_warning_text.h"
#include "messenger/settings.h"
#include "messenger/windows/close_down_windows.h"
#include "messenger/windows/options_window.h"
#include "messenger/windows/remote_shutdown_window.h"
#include "service_objects/net_server.h"
#include "support/fake_network.h"
#include "support/object_thread.h"

namespace {

using messenger::CloseDownWindows;
using messenger::RemoteShutdownWindow;
using testing_support::FakeNetwork;
using testing_support::FakeNode;

// Notices in these tests last at most 100000 hundredths only when another end comes first, so
// every wait for a notice to go is capped at five seconds.
constexpr int kDeadline = 5000;  // ms: what a notice's own time may take at most here

QString LabelText(QWidget* window, const char* name) {
  auto* label = window->findChild<QLabel*>(name);
  return label == nullptr ? QStringLiteral("<none>") : label->text();
}

// Fails with the button's object name when the window has no such button.
void Press(QWidget* window, const char* name) {
  auto* button = window->findChild<QPushButton*>(name);
  QVERIFY2(button != nullptr, name);
  QTest::mouseClick(button, Qt::LeftButton);
}

// A copy that offers the close-down service, as every running copy does.
struct Copy {
  // The thread is declared and so constructed before the server, whose dispatcher it provides. The
  // server registers the close-down service when it starts.
  explicit Copy(FakeNode& on) : node(on), thread(on), server(thread.dispatcher()) {
    server.Init(std::string(messenger::kCloseDownService), wirelay::kServiceStart);
  }
  // Killing the server withdraws the service before the thread goes.
  ~Copy() { server.Kill(); }
  FakeNode& node;
  testing_support::PumpedThread thread;
  service_objects::NetServer server;
};

// The administrator's copy ("pc1") and the copies it can reach.
struct Office {
  // network is declared before admin, so it exists when the first node is added. That first node
  // is the administrator, and the copies after it are listed as pc2, pc3 and so on.
  explicit Office(int count) : admin(network.AddNode()), main_thread(admin) {
    for (int i = 0; i < count; ++i) AddCopy();
  }
  ~Office() {
    // QPointer is null for a window already deleted, so each window is deleted at most once.
    for (const QPointer<RemoteShutdownWindow>& window : windows) delete window.data();
  }
  Copy& AddCopy() { return *copies.emplace_back(std::make_unique<Copy>(network.AddNode())); }

  RemoteShutdownWindow* Open() {
    // Every window of an office gets the main thread's dispatcher and the same folder.
    auto* window = new RemoteShutdownWindow(main_thread.dispatcher(), folder.path().toStdString());
    windows.emplace_back(window);
    window->show();
    return window;
  }
  // What the administrator's copy sent: "command|to|text".
  QStringList Sent() const {
    QStringList sent;
    for (const wirelay::PACKET& packet : admin.sent) {
      sent << QString::number(packet.COMMAND) + "|" + QString::fromStdString(packet.TONETNAME) +
                  "|" +
                  QString::fromStdString(packet.BINDATA.substr(
                      0, static_cast<std::size_t>(std::max(packet.BINDATALEN, 0))));
    }
    return sent;
  }

  FakeNetwork network;
  FakeNode& admin;
  testing_support::PumpedThread main_thread;
  std::vector<std::unique_ptr<Copy>> copies;
  QTemporaryDir folder;
  std::vector<QPointer<RemoteShutdownWindow>> windows;
};

QTreeView* List(QWidget* window) { return window->findChild<QTreeView*>("SERVERSLIST"); }

// The net names the list shows, in its order.
QStringList Listed(QWidget* window) {
  QStringList names;
  const QAbstractItemModel* model = List(window)->model();
  // Column 1 holds the NetName.
  for (int row = 0; row < model->rowCount(); ++row) names << model->index(row, 1).data().toString();
  return names;
}

// Clears any selection, then selects the whole row of each matching net name.
void Mark(QWidget* window, const QStringList& net_names) {
  QTreeView* list = List(window);
  list->clearSelection();
  const QAbstractItemModel* model = list->model();
  for (int row = 0; row < model->rowCount(); ++row) {
    if (net_names.contains(model->index(row, 1).data().toString())) {
      list->selectionModel()->select(model->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
}

// The question open now; an answered one may linger until deleted.
QMessageBox* Question(QWidget* window) {
  // Several boxes of this name may exist, so the first visible one is the open question.
  for (QMessageBox* box : window->findChildren<QMessageBox*>("CONFIRMSHUTDOWN")) {
    if (box->isVisible()) return box;
  }
  return nullptr;
}

// Answers the question the window asks, once it is there.
bool Answer(QWidget* window, QMessageBox::StandardButton answer) {
  QMessageBox* box = Question(window);
  if (box == nullptr) return false;
  // The box must offer the given button; both answers used here are Yes and No.
  box->button(answer)->click();
  return true;
}

}  // namespace

// Each private slot runs as one test. Slots named with "_data" provide the rows for the slot of
// the same name without it.
class RemoteShutdownTest final : public QObject {
  Q_OBJECT

 private slots:
  // ---- The notices ----

  void theWarningShowsItsTextWholeAsGivenAndEndsWithItsTime() {
    // The notice must show even with its hidden parent.
    QMainWindow main;  // hidden, as in the notification area
    CloseDownWindows notices(&main);
    // 400 characters that look like markup and carry a line break.
    const std::string text = "<b>Save now</b>\r\n" + std::string(383, 'x');
    // 5 hundredths is 50 ms, so the notice ends on its own time well inside the deadline.
    notices.ShowWarning("Message sent from pc2", text, 5);

    QPointer<QWidget> window = notices.Current();
    QVERIFY(window != nullptr);
    QVERIFY2(window->isVisible(), "shown while the main window is hidden");
    QVERIFY(!window->isModal());
    QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(window->windowTitle().trimmed().isEmpty());
    QCOMPARE(LabelText(window, "HEADING"), QString("Shutdown Warning"));
    QCOMPARE(LabelText(window, "WARNINGMESSAGEFROM"), QString("Message sent from pc2"));
    QCOMPARE(LabelText(window, "DISPLAYTEXT"), "<b>Save now</b>\n" + QString(383, u'x'));
    QCOMPARE(window->findChild<QLabel*>("DISPLAYTEXT")->textFormat(), Qt::PlainText);
    QCOMPARE(window->findChild<QPushButton*>("CLOSEBUTTON1")->text(), QString("Close"));
    QVERIFY(!window->findChild<QPushButton*>("BUTTON2")->icon().isNull());

    // The notice is deleted when it ends, which turns the QPointer null.
    QTRY_VERIFY_WITH_TIMEOUT(window == nullptr, kDeadline);
    QCOMPARE(notices.Current(), nullptr);
  }

  // Every way a notice ends: its buttons, its time, the user closing it.
  // The close-down closes the program once, whichever it was.
  void eachNoticeEndsOnceWhicheverWayItEnds_data() {
    QTest::addColumn<bool>("close_down");
    QTest::addColumn<QString>("how");
    for (const bool close_down : {false, true}) {
      const char* kind = close_down ? "close-down, " : "warning, ";
      const QStringList ways = close_down
                                   ? QStringList{"CLOSEBUTTON2", "BUTTON4", "time", "closed"}
                                   : QStringList{"CLOSEBUTTON1", "BUTTON2", "time", "closed"};
      for (const QString& how : ways) {
        QTest::newRow(qPrintable(kind + how)) << close_down << how;
      }
    }
  }
  void eachNoticeEndsOnceWhicheverWayItEnds() {
    QFETCH(bool, close_down);
    QFETCH(QString, how);
    CloseDownWindows notices;
    int closes = 0;
    // Pressed or closed ends come long before its time.
    const std::int32_t hundredths = how == "time" ? 5 : 100000;
    if (close_down) {
      notices.ShowCloseDown("Message sent from pc2", "Bye", hundredths, [&closes] { ++closes; });
      QCOMPARE(LabelText(notices.Current(), "CLOSEMESSAGEFROM"), QString("Message sent from pc2"));
      QCOMPARE(LabelText(notices.Current(), "HEADING"), QString("Shutdown Message"));
      QCOMPARE(LabelText(notices.Current(), "CLOSEDOWNTEXT"), QString("Bye"));
      QCOMPARE(notices.Current()->findChild<QPushButton*>("CLOSEBUTTON2")->text(),
               QString("Close Now"));
    } else {
      notices.ShowWarning("Message sent from pc2", "Soon", hundredths);
    }
    QPointer<QWidget> window = notices.Current();
    QVERIFY(window != nullptr);
    if (how == "closed") {
      window->close();
    } else if (how != "time") {
      Press(window, qPrintable(how));
    }
    QTRY_VERIFY_WITH_TIMEOUT(window == nullptr, kDeadline);
    // Gone with its timer: nothing more can come.
    QTRY_COMPARE_WITH_TIMEOUT(closes, close_down ? 1 : 0, kDeadline);
    QCoreApplication::processEvents();
    QCOMPARE(closes, close_down ? 1 : 0);
  }

  // A close-down hides a warning. A later close-down replaces an earlier one, and only the later
  // one's callback runs. Both older windows are still deleted.
  void aCloseDownReplacesAWarningAndTakesOverAnEarlierCloseDown() {
    CloseDownWindows notices;
    notices.ShowWarning("Message sent from pc2", "Soon", 4500);
    QPointer<QWidget> warning = notices.Current();
    int first = 0;
    int second = 0;
    notices.ShowCloseDown("Message sent from pc2", "Now", 1000, [&first] { ++first; });
    QVERIFY(!warning->isVisible());
    QPointer<QWidget> close_down = notices.Current();
    QCOMPARE(close_down->objectName(), QString("SHUTDOWNMESSAGE"));

    notices.ShowCloseDown("Message sent from pc3", "Now", 1000, [&second] { ++second; });
    QVERIFY(!close_down->isVisible());
    Press(notices.Current(), "CLOSEBUTTON2");
    QTRY_COMPARE_WITH_TIMEOUT(second, 1, kDeadline);
    QTRY_VERIFY_WITH_TIMEOUT(warning == nullptr && close_down == nullptr, kDeadline);
    QCoreApplication::processEvents();
    QCOMPARE(first, 0);
    QCOMPARE(second, 1);
  }

  // The close-down cannot be cancelled: a warning that replaces it closes
  // the program at once; a notices object that goes closes nothing.
  void aCloseDownIsNeverCancelledButGoesWithItsOwner() {
    // A warning that replaces a pending close-down runs its close callback at once. A
    // CloseDownWindows destroyed with a 1-hundredth close-down pending never runs it, and no
    // top-level widget is left visible.
    int closes = 0;
    {
      CloseDownWindows notices;
      notices.ShowCloseDown("Message sent from pc2", "Now", 100000, [&closes] { ++closes; });
      notices.ShowWarning("Message sent from pc2", "Soon", 100000);
      QTRY_COMPARE_WITH_TIMEOUT(closes, 1, kDeadline);
      QCOMPARE(notices.Current()->objectName(), QString("SHUTDOWNWARNING"));
    }
    {
      CloseDownWindows notices;
      notices.ShowCloseDown("Message sent from pc2", "Now", 1, [&closes] { ++closes; });
    }
    QCoreApplication::processEvents();
    QCOMPARE(closes, 1);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      QVERIFY2(!widget->isVisible(), qPrintable(widget->objectName()));
    }
  }

  // ---- The Remote Shutdown window ----

  void theWindowListsTheCopiesAndFollowsTheirComingAndGoing() {
    // Two copies, listed as pc2 and pc3. The Speed column exists but is hidden.
    Office office(2);
    RemoteShutdownWindow* window = office.Open();
    QCOMPARE(window->windowTitle(), QString("Remotely ShutDown Tarnwick Bureau Telegraph"));
    QVERIFY(!window->isModal());
    QCOMPARE(Listed(window), QStringList({"pc2", "pc3"}));
    const QAbstractItemModel* model = List(window)->model();
    QStringList headers;
    for (int column = 0; column < model->columnCount(); ++column) {
      headers << model->headerData(column, Qt::Horizontal).toString();
    }
    QCOMPARE(headers,
             QStringList({"Description", "NetName", "IP Address", "Speed", "Service Name"}));
    QVERIFY(List(window)->isColumnHidden(3));
    QCOMPARE(model->index(0, 0).data().toString(), QString("pc2 desk"));
    QCOMPARE(model->index(0, 2).data().toString(), QString("10.0.0.2"));
    QCOMPARE(model->index(0, 4).data().toString(),
             QString::fromLatin1(messenger::kCloseDownService));
    QCOMPARE(List(window)->selectionMode(), QAbstractItemView::ExtendedSelection);
    // Opening asked every copy to announce itself again.
    QCOMPARE(std::count(office.admin.announcements.begin(), office.admin.announcements.end(),
                        std::pair<std::int32_t, std::int32_t>(1, 2)),
             2);
    // Its sender is private, on a queue of its own: the copy's own server
    // (on the main queue) would be another registration.
    const auto& services = office.admin.services();
    // Only the window's own private sender is registered, on a thread that is not the main
    // queue's.
    QCOMPARE(services.size(), std::size_t{1});
    QVERIFY(services[0].options & wirelay::kServicePrivate);
    QVERIFY(services[0].thread != office.main_thread.queue.thread_number());

    // A copy that starts, and one that stops, without a Refresh; the marked
    // row stays marked.
    Mark(window, {"pc3"});
    // The list follows copies that start and stop without a Refresh. Once pc2 is gone, pc3 moves
    // to row 0 and stays selected.
    office.AddCopy();
    QTRY_COMPARE_WITH_TIMEOUT(Listed(window), QStringList({"pc2", "pc3", "pc4"}), kDeadline);
    office.copies[0]->server.Kill();
    QTRY_COMPARE_WITH_TIMEOUT(Listed(window), QStringList({"pc3", "pc4"}), kDeadline);
    QCOMPARE(List(window)->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(List(window)->selectionModel()->selectedRows()[0].row(), 0);

    // A second window beside the first lists the same.
    RemoteShutdownWindow* second = office.Open();
    QCOMPARE(Listed(second), QStringList({"pc3", "pc4"}));
    // The second window registers a sender of its own.
    QCOMPARE(office.admin.services().size(), std::size_t{2});
  }

  void warningsGoToTheMarkedCopiesOrToAll() {
    Office office(3);
    RemoteShutdownWindow* window = office.Open();
    auto* text = window->findChild<QPlainTextEdit*>("DISPLAYTEXT");
    // The field starts with the default warning text.
    QCOMPARE(text->toPlainText(), QString::fromLatin1(messenger::RemoteWarningText::kDefault));
    text->setPlainText("Closing at five\nSave your work");

    // With nothing marked, Warn Selection sends nothing. Marked copies are sent to in list order,
    // pc2 before pc4, whatever order they were marked in, with each "\n" sent as "\r\n".
    Press(window, "WARNINGSELECTION");
    QCOMPARE(office.Sent(), QStringList());
    Mark(window, {"pc4", "pc2"});
    Press(window, "WARNINGSELECTION");
    QCOMPARE(office.Sent(), QStringList({"1|pc2|Closing at five\r\nSave your work",
                                         "1|pc4|Closing at five\r\nSave your work"}));
    office.admin.sent.clear();
    // Send Warning goes to all three copies, marked or not.
    Press(window, "SENDWARNING");
    QCOMPARE(office.Sent().size(), 3);
    QVERIFY(office.Sent().filter("1|pc3|Closing at five").size() == 1);
  }

  void aShutdownIsSentOnlyAfterTheUserSaysYes() {
    Office office(2);
    RemoteShutdownWindow* window = office.Open();

    // Nothing marked: asked all the same, and nothing sent on Yes.
    Press(window, "SHUTDOWNSELECTION");
    QMessageBox* box = Question(window);
    QVERIFY(box != nullptr);
    QCOMPARE(box->windowTitle(), QString("Close Down Aplications"));
    QCOMPARE(box->text(),
             QString(" Are you sure you want to close down\n these selected applications?"));
    QCOMPARE(box->icon(), QMessageBox::Question);
    QVERIFY(Answer(window, QMessageBox::Yes));
    QCOMPARE(office.Sent(), QStringList());

    // The rows marked when the button was pressed, whatever is marked at
    // the answer.
    Mark(window, {"pc3"});
    Press(window, "SHUTDOWNSELECTION");
    Mark(window, {"pc2", "pc3"});
    QVERIFY(Answer(window, QMessageBox::No));
    QCOMPARE(office.Sent(), QStringList());
    Mark(window, {"pc3"});
    Press(window, "SHUTDOWNSELECTION");
    Mark(window, {"pc2", "pc3"});
    QVERIFY(Answer(window, QMessageBox::Yes));
    QCOMPARE(office.Sent(), QStringList({"2|pc3|"}));

    office.admin.sent.clear();
    Press(window, "FORCECLOSE");
    // The question may appear later, so the test waits for it. Yes on Force Close sends to every
    // listed copy.
    QTRY_VERIFY(Question(window) != nullptr);
    QCOMPARE(Question(window)->text(),
             QString(" Are you sure you want to close down\n these applications on ALL the "
                     "machines?"));
    QVERIFY(Answer(window, QMessageBox::Yes));
    QCOMPARE(office.Sent(), QStringList({"2|pc2|", "2|pc3|"}));
  }

  void theWarningTextIsOfferedAgainNextTime_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Close") << "Close";
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("title bar") << "title bar";
  }
  void theWarningTextIsOfferedAgainNextTime() {
    QFETCH(QString, how);
    Office office(1);
    RemoteShutdownWindow* window = office.Open();
    auto* text = window->findChild<QPlainTextEdit*>("DISPLAYTEXT");
    text->setPlainText("Closing at five\nfor the backup");
    // Close, Escape and the title bar each keep the text and stop the window's sender.
    if (how == "Close") Press(window, "CLOSEBUTTON");
    if (how == "Escape") QTest::keyClick(window, Qt::Key_Escape);
    if (how == "title bar") window->close();
    QVERIFY(!window->isVisible());
    QVERIFY2(office.admin.services().empty(), "the sender stops with the window");

    // The new window offers the text left by the previous one.
    window = office.Open();
    QCOMPARE(window->findChild<QPlainTextEdit*>("DISPLAYTEXT")->toPlainText(),
             QString("Closing at five\nfor the backup"));
    // No more than the field holds, however it comes in.
    text = window->findChild<QPlainTextEdit*>("DISPLAYTEXT");
    text->setPlainText(QString(500, u'y'));
    // 500 characters are cut to 400, the same length the notices handle.
    QCOMPARE(text->toPlainText().size(), 400);
  }

  // ---- Options ----

  void optionsShowTheIdentityAndWhomThisCopyObeys() {
    QTemporaryDir folder;
    messenger::Settings settings(folder.filePath("tarnwick_bureau_telegraph.ini").toStdString());
    messenger::ProgramState program;
    // The identity shows the first two numbers of own_id as "123456:-789". Copy Identity puts
    // exactly that text on the clipboard.
    program.own_id = {123456, -789, 1, 0, 0};
    program.trusted_administrators = {{11, -22}, {33, 44}};
    messenger::OptionsForm form(program, settings);
    messenger::OptionsWindow window(form, {});
    window.show();

    auto* identity = window.findChild<QLineEdit*>("OWNIDENTITY");
    QCOMPARE(identity->text(), QString("123456:-789"));
    QVERIFY(identity->isReadOnly());
    QApplication::clipboard()->clear();
    Press(&window, "COPYIDENTITY");
    QCOMPARE(QApplication::clipboard()->text(), QString("123456:-789"));

    QStringList trusted;
    auto* list = window.findChild<QListWidget*>("TRUSTEDADMINISTRATORS");
    for (int row = 0; row < list->count(); ++row) trusted << list->item(row)->text();
    // Each trusted administrator is shown as "a:b", in the order given.
    QCOMPARE(trusted, QStringList({"11:-22", "33:44"}));
    QVERIFY(LabelText(&window, "TRUSTEDNOTE").contains("settings file"));

    // A window built after the list is cleared shows one "None" row instead of an empty list.
    program.trusted_administrators.clear();
    messenger::OptionsWindow empty(form, {});
    QVERIFY(
        empty.findChild<QListWidget*>("TRUSTEDADMINISTRATORS")->item(0)->text().contains("None"));
  }
};

// QTEST_MAIN provides main and runs every slot in order. The .moc include that follows is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(RemoteShutdownTest)
#include "remote_shutdown_test.moc"
