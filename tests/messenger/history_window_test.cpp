// The message history and details windows as a user meets them, over a
// small Messages file: the five views, viewing a message, deleting one,
// the refused insert, and two windows on one folder.
#include "messenger/windows/history_window.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "messenger/history_fixture.h"
#include "messenger/history_list.h"
#include "messenger/windows/message_details_window.h"

namespace {

using messenger::HistoryWindow;
using messenger::MessageDetailsWindow;
using messenger::MessageRecord;
using messenger::MessagesFile;
using messenger::MessagesKey;

// Column order of the browse model, matching the header titles checked below.
enum Column { kTo, kFrom, kDate, kTime, kText };

// The first words of each fixture message, by message number.
const QStringList kHeads = {"",
                            "Agenda for Monday",
                            "Thanks, got it",
                            "Is the printer fixed?",
                            "Lunch at noon?",
                            "Minutes of the budget meeting",
                            "See you at ten"};

// The message boxes open now, as caption and text.
QStringList OpenBoxes() {
  QStringList boxes;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // Only visible message boxes count, each written as caption, a bar, then text.
    if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
      boxes << box->windowTitle() + "|" + box->text();
    }
  }
  return boxes;
}

// A history window over the test's folder, shown, and gone at the end.
class Window {
 public:
  // The window is shown and the test waits until it is exposed, so clicks and keys reach it; the
  // wait's result is ignored.
  explicit Window(const QString& folder) : window_(new HistoryWindow(folder.toStdString())) {
    window_->show();
    static_cast<void>(QTest::qWaitForWindowExposed(window_));
  }
  // The QPointer becomes null once the window is destroyed, as closing it does, and deleting a
  // null pointer does nothing.
  ~Window() { delete window_; }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HistoryWindow* operator->() const { return window_; }
  [[nodiscard]] bool alive() const { return !window_.isNull(); }
  // Controls are found by object name, and findChild gives null when none has that name.
  QTableView* browse() const { return window_->findChild<QTableView*>("BROWSE"); }
  QTabBar* tabs() const { return window_->findChild<QTabBar*>("CURRENTTAB"); }
  QPushButton* button(const char* name) const { return window_->findChild<QPushButton*>(name); }

  // Each row's Text column, as far as the fixture's first words go.
  QStringList Heads() const {
    QStringList heads;
    const QAbstractItemModel& model = *browse()->model();
    for (int row = 0; row < model.rowCount(); ++row) {
      const QString text = model.index(row, kText).data().toString();
      // The search starts at the second entry, because kHeads[0] is empty and would prefix every
      // text. A text with no known head is kept whole.
      auto head = std::find_if(kHeads.begin() + 1, kHeads.end(),
                               [&](const QString& h) { return text.startsWith(h); });
      heads << (head != kHeads.end() ? *head : text);
    }
    return heads;
  }
  // The chosen row, or -1 when none is.
  int Chosen() const {
    const auto rows = browse()->selectionModel()->selectedRows();
    // A row counts as chosen only when it is the single selected row and also the current index,
    // so a selection on another row gives -1.
    return rows.size() == 1 && rows.first().row() == browse()->currentIndex().row()
               ? rows.first().row()
               : -1;
  }
  void Choose(int row) const {
    browse()->setFocus();
    // Focus comes first so that keys sent afterwards reach the table. ClearAndSelect with Rows
    // replaces any selection with the whole row and makes it current.
    browse()->selectionModel()->setCurrentIndex(
        browse()->model()->index(row, kTo),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  MessageDetailsWindow* Details() const {
    auto* details = window_->findChild<MessageDetailsWindow*>();
    // Only a shown details window counts, so one closed but not yet destroyed reads as none.
    return details != nullptr && details->isVisible() ? details : nullptr;
  }

 private:
  QPointer<HistoryWindow> window_;
};

// Builds the expected Heads list from message numbers in row order.
QStringList HeadsOf(std::initializer_list<int> ids) {
  QStringList heads;
  for (int id : ids) heads << kHeads[id];
  return heads;
}

class HistoryWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // Each test function gets a fresh folder holding the six fixture messages, written through
    // file_, a connection separate from any window's.
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    QVERIFY(file_.Open(folder_->path().toStdString()).ok());
    QVERIFY(testing_support::FillHistory(file_));
  }
  void cleanup() {
    // Boxes left by a test are deleted so the next test's OpenBoxes starts empty. file_ is closed
    // before its folder is removed.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMessageBox*>(widget) != nullptr) delete widget;
    }
    file_.Close();
    folder_.reset();
  }

  void controlsCarryTheirNamesAndTexts() {
    Window w(folder_->path());
    QCOMPARE(w->windowTitle(), QString("Message History"));
    // The insert control may be absent or merely hidden.
    QVERIFY(w->findChild<QWidget*>("INSERT") == nullptr ||
            !w->findChild<QWidget*>("INSERT")->isVisible());
    QCOMPARE(w.button("VIEW")->text(), QString("&View"));
    QCOMPARE(w.button("DELETE")->text(), QString("&Delete"));
    QCOMPARE(w.button("CLOSE")->text(), QString("Close"));
    const QStringList tabs = {"&All Messages", "All &Sent Messages", "&Queued Messages",
                              "C&urrent Messages", "All &Received Messages"};
    QCOMPARE(w.tabs()->count(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i) QCOMPARE(w.tabs()->tabText(i), tabs[i]);
    const QStringList titles = {"To", "From Field", "Date", "Time", "Text"};
    const QAbstractItemModel& model = *w.browse()->model();
    for (int c = 0; c < titles.size(); ++c) {
      QCOMPARE(model.headerData(c, Qt::Horizontal).toString(), titles[c]);
    }
    QVERIFY(w.browse()->horizontalHeader()->stretchLastSection());
    QCOMPARE(w.browse()->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);

    // The newest message first: Grace's reply of 16 December at 09:00.
    QCOMPARE(w.tabs()->currentIndex(), 0);
    QCOMPARE(w.Chosen(), 0);
    QCOMPARE(model.index(0, kTo).data().toString(), QString("Grace Hopper"));
    QCOMPARE(model.index(0, kFrom).data().toString(), QString("Ada Lovelace"));
    // The Date column uses the system locale's short date format, unlike the fixed day/month/year
    // field of the details window.
    QCOMPARE(model.index(0, kDate).data().toString(),
             QLocale::system().toString(QDate(2026, 12, 16), QLocale::ShortFormat));
    QCOMPARE(model.index(0, kTime).data().toString(), QString("09:00"));
    for (int c : {kDate, kTime}) {
      // The date and time cells are right-aligned.
      QVERIFY(model.index(0, c).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
              Qt::AlignRight);
    }
  }

  void eachTabShowsItsMessagesFromTheFirst_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("heads");
    QTest::newRow("all") << 0 << HeadsOf({6, 5, 4, 3, 2, 1});
    QTest::newRow("sent") << 1 << HeadsOf({6, 3, 1});
    QTest::newRow("queued") << 2 << HeadsOf({3});
    QTest::newRow("current") << 3 << HeadsOf({5, 4});
    QTest::newRow("received") << 4 << HeadsOf({5, 4, 2});
  }
  void eachTabShowsItsMessagesFromTheFirst() {
    QFETCH(int, tab);
    QFETCH(QStringList, heads);
    Window w(folder_->path());
    // Away from the tab and from its first row, so the change must go back.
    w.tabs()->setCurrentIndex((tab + 1) % w.tabs()->count());
    w.Choose(0);
    w.tabs()->setCurrentIndex(tab);
    w.Choose(w.browse()->model()->rowCount() - 1);
    w.tabs()->setCurrentIndex((tab + 1) % w.tabs()->count());
    w.tabs()->setCurrentIndex(tab);
    QCOMPARE(w.Heads(), heads);
    // After leaving the tab and coming back, the first row is chosen again whatever was chosen
    // before, and both buttons are enabled.
    QCOMPARE(w.Chosen(), 0);
    QVERIFY(w.button("VIEW")->isEnabled() && w.button("DELETE")->isEnabled());
  }

  // Another window acknowledges the queued message; the list sees it when
  // the tab is chosen again.
  void aChangedFileShowsWhenATabIsChosen() {
    Window w(folder_->path());
    w.tabs()->setCurrentIndex(2);
    QCOMPARE(w.Heads(), HeadsOf({3}));
    MessageRecord queued;
    // file_ writes through its own connection. Switching to tab 1 and back to tab 2 makes the
    // window read the queue again.
    QVERIFY(file_.Fetch(MessagesKey::IDKey, testing_support::HistoryMessages()[2], queued).ok());
    queued.SENTNOTCONFIRMED = 0;
    QVERIFY(file_.UpdateCurrent(queued).ok());
    w.tabs()->setCurrentIndex(1);
    w.tabs()->setCurrentIndex(2);
    QCOMPARE(w.Heads(), QStringList());
    // An empty view leaves no row chosen and disables View and Delete.
    QCOMPARE(w.Chosen(), -1);
    QVERIFY(!w.button("VIEW")->isEnabled() && !w.button("DELETE")->isEnabled());
  }

  void viewShowsTheWholeMessageAndWritesNothing_data() {
    QTest::addColumn<QString>("how");
    // Four ways of opening the details, each run as its own data row.
    QTest::newRow("button") << "button";
    QTest::newRow("double click") << "double click";
    QTest::newRow("Enter") << "Enter";
    QTest::newRow("Ctrl+Enter") << "Ctrl+Enter";
  }
  void viewShowsTheWholeMessageAndWritesNothing() {
    QFETCH(QString, how);
    const MessageRecord long_one = testing_support::HistoryMessages()[4];
    Window w(folder_->path());
    w.Choose(1);
    // Row 1 of the all view is message 5, whose long text starts with a line ending in "\r\n". The
    // expected text is cut at 255 before the break becomes one blank, so it is 254 characters.
    const QString listed = w.browse()->model()->index(1, kText).data().toString();
    // Cut after 255 characters of the stored text, its line break a blank.
    QCOMPARE(listed, QString::fromStdString(long_one.TEXT).left(255).replace("\r\n", " "));

    if (how == "button") {
      QTest::mouseClick(w.button("VIEW"), Qt::LeftButton);
    } else if (how == "double click") {
      const QRect cell = w.browse()->visualRect(w.browse()->model()->index(1, kText));
      // As a mouse does it: a press first, then the double click.
      QTest::mouseClick(w.browse()->viewport(), Qt::LeftButton, {}, cell.center());
      QTest::mouseDClick(w.browse()->viewport(), Qt::LeftButton, {}, cell.center());
    } else {
      QTest::keyClick(w.browse(), Qt::Key_Return,
                      how == "Ctrl+Enter" ? Qt::ControlModifier : Qt::NoModifier);
    }
    // Exactly one details window is open, a child of the history window.
    MessageDetailsWindow* details = w.Details();
    QVERIFY(details != nullptr);
    QCOMPARE(w->findChildren<MessageDetailsWindow*>().size(), 1);
    QCOMPARE(details->windowTitle(), QString("View Message Details"));
    QCOMPARE(details->findChild<QTabWidget*>("TAB")->tabText(0), QString("Message Details"));
    const auto field = [&](const char* name) { return details->findChild<QLineEdit*>(name); };
    QCOMPARE(field("TOFIELD")->text(), QString("Ada Lovelace"));
    QCOMPARE(field("FROMFIELD")->text(), QString("Grace Hopper"));
    // The details fields show the date as day/month/year and the time as hours:minutes.
    QCOMPARE(field("SENTDATE")->text(), QString("16/12/2026"));
    QCOMPARE(field("SENTTIME")->text(), QString("08:30"));
    auto* text = details->findChild<QPlainTextEdit*>("TEXT");
    // The multi-line field shows each stored "\r\n" as "\n".
    QCOMPARE(text->toPlainText(),
             QString::fromStdString(long_one.TEXT).replace(QStringLiteral("\r\n"), "\n"));
    for (const char* name : {"TOFIELD", "FROMFIELD", "SENTDATE", "SENTTIME"}) {
      QVERIFY(field(name)->isReadOnly());
    }
    QVERIFY(text->isReadOnly());
    // The read-only fields and the hidden OK button leave nothing to save.
    QVERIFY(!details->findChild<QPushButton*>("OK")->isVisible());

    QTest::mouseClick(details->findChild<QPushButton*>("CANCEL"), Qt::LeftButton);
    // QTRY_VERIFY keeps processing events until the details window is no longer shown.
    QTRY_VERIFY(w.Details() == nullptr);
    // After the details close, row 1 is still chosen, and the stored message still equals the
    // fixture's, so viewing wrote nothing.
    QCOMPARE(w.Chosen(), 1);
    MessageRecord stored;
    QVERIFY(file_.Fetch(MessagesKey::IDKey, long_one, stored).ok());
    QCOMPARE(stored, long_one);
  }

  void deleteRemovesExactlyTheChosenMessage_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("by_key");
    QTest::addColumn<int>("gone");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("chosen");
    // gone is the deleted message's number, and chosen is the row chosen afterwards. In the all
    // view, row 2 is message 4, and message 3 moves into that row. The sent view's last row is
    // message 1, so the choice moves up to row 1. The queue's only row leaves nothing chosen.
    QTest::newRow("middle row, button") << 0 << 2 << false << 4 << HeadsOf({6, 5, 3, 2, 1}) << 2;
    QTest::newRow("last row, key") << 1 << 2 << true << 1 << HeadsOf({6, 3}) << 1;
    QTest::newRow("only row, key") << 2 << 0 << true << 3 << QStringList() << -1;
  }
  void deleteRemovesExactlyTheChosenMessage() {
    QFETCH(int, tab);
    QFETCH(int, row);
    QFETCH(bool, by_key);
    QFETCH(int, gone);
    QFETCH(QStringList, after);
    QFETCH(int, chosen);
    Window w(folder_->path());
    w.tabs()->setCurrentIndex(tab);
    w.Choose(row);
    if (by_key) {
      QTest::keyClick(w.browse(), Qt::Key_Delete);
    } else {
      QTest::mouseClick(w.button("DELETE"), Qt::LeftButton);
    }
    // The delete asks nothing and reports nothing.
    QCOMPARE(OpenBoxes(), QStringList());
    QCOMPARE(w.Heads(), after);
    QCOMPARE(w.Chosen(), chosen);
    // Delete stays enabled exactly when a row is chosen.
    QCOMPARE(w.button("DELETE")->isEnabled(), chosen >= 0);

    // The file lost that message and no other.
    for (const MessageRecord& m : testing_support::HistoryMessages()) {
      MessageRecord stored;
      // Every fixture message except the deleted one is still found by its id key.
      QCOMPARE(file_.Fetch(MessagesKey::IDKey, m, stored).ok(), m.MESSAGEID != gone);
    }
  }

  void insertIsRefusedAndAddsNothing() {
    Window w(folder_->path());
    // The Insert key opens a refusal box and leaves the list and file at six messages.
    QTest::keyClick(w.browse(), Qt::Key_Insert);
    QCOMPARE(OpenBoxes(),
             QStringList{"Invalid Request|This form cannot be used to insert a record"});
    QCOMPARE(w.Heads().size(), 6);
    std::int64_t count = 0;
    QVERIFY(file_.Count(MessagesKey::DateKey, count).ok());
    QCOMPARE(count, 6);
  }

  // Each window has its own connection; a deletion in one shows in the
  // other when it reads again, and a row it still shows deletes nothing.
  void twoWindowsOnOneFolder() {
    Window a(folder_->path());
    Window b(folder_->path());
    QCOMPARE(a.Heads(), b.Heads());
    a.Choose(0);
    b.Choose(0);
    QTest::mouseClick(a.button("DELETE"), Qt::LeftButton);
    QCOMPARE(a.Heads(), HeadsOf({5, 4, 3, 2, 1}));

    // b still lists message 6 in row 0, because it has not read again. Its delete finds the
    // message gone, says so in a box and reads again, so both windows show five rows and the file
    // holds five.
    QTest::mouseClick(b.button("DELETE"), Qt::LeftButton);
    QCOMPARE(OpenBoxes(),
             QStringList{"Message History|This message is no longer in the Messages file."});
    QCOMPARE(b.Heads(), HeadsOf({5, 4, 3, 2, 1}));
    std::int64_t count = 0;
    QVERIFY(file_.Count(MessagesKey::DateKey, count).ok());
    QCOMPARE(count, 5);

    // Closing one leaves the other reading.
    QTest::mouseClick(a.button("CLOSE"), Qt::LeftButton);
    // Close destroys the window, which empties the QPointer. QTRY_VERIFY waits for that.
    QTRY_VERIFY(!a.alive());
    b.tabs()->setCurrentIndex(1);
    // Read again, b's sent tab no longer holds message 6.
    QCOMPARE(b.Heads(), HeadsOf({3, 1}));
  }

  void aFileThatCannotBeOpenedIsReported() {
    QTemporaryDir other;
    QFile bad(other.filePath("Messages.db"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' under the messages file's name are not an SQLite database, so the window's
    // open fails.
    bad.write(QByteArray(4096, 'x'));
    bad.close();
    Window w(other.path());
    const QStringList boxes = OpenBoxes();
    QCOMPARE(boxes.size(), 1);
    // Only the opening sentence of the box text is compared.
    QVERIFY(boxes.first().startsWith("Message History|The Messages file could not be opened."));
    QCOMPARE(w.Heads(), QStringList());
    // Without an open file the list stays empty and both buttons stay disabled.
    QVERIFY(!w.button("VIEW")->isEnabled() && !w.button("DELETE")->isEnabled());
  }

 private:
  std::unique_ptr<QTemporaryDir> folder_;
  MessagesFile file_;
};

}  // namespace

// QTEST_MAIN creates the application and runs each private slot, calling init before and cleanup
// after each one. The .moc include supplies the meta-object code for this Q_OBJECT class defined
// in a .cpp file.
QTEST_MAIN(HistoryWindowTest)
#include "history_window_test.moc"
