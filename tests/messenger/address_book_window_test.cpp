// The Address Book and entry windows as a user meets them, over a small
// Address file of their own: the orders, the locator, adding, editing and
// deleting, the shared tick, and links handed to a fake desktop.
#include "messenger/windows/address_book_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "messenger/address_file.h"
#include "messenger/windows/address_entry_window.h"

namespace {

using messenger::AddressBookWindow;
using messenger::AddressEntryWindow;
using messenger::AddressFile;
using messenger::AddressRecord;

// What the desktop was handed, and its answer.
struct Desktop {
  // Every URL the window asked the desktop to open, in encoded form and in order.
  QStringList opened;
  // Returned from every Open: empty means the desktop opened the link, and any other text is what
  // the window is expected to show in its error box.
  QString failure;
};
// Stands in for the desktop: records each link the window asks to open and answers with the
// Desktop's failure text.
class FakeOpener final : public messenger::LinkOpener {
 public:
  explicit FakeOpener(Desktop& desktop) : desktop_(desktop) {}
  QString Open(const QUrl& url) override {
    // toEncoded keeps the percent-encoding, so tests compare the exact URL the desktop would be
    // handed.
    desktop_.opened << QString::fromLatin1(url.toEncoded());
    return desktop_.failure;
  }

 private:
  // Borrowed, so the Desktop must outlive the opener; both users declare the Desktop before the
  // window that owns the opener and delete the window first.
  Desktop& desktop_;
};

// Like the other test file's helper, but email and web can be set as well; other fields keep their
// defaults.
AddressRecord Contact(const char* first, const char* last, const char* company,
                      const char* email = "", const char* web = "", bool shared = false) {
  AddressRecord a;
  a.FIRSTNAME = first;
  a.LASTNAME = last;
  a.COMPANY = company;
  a.EMAIL = email;
  a.WEB = web;
  a.SHARED = shared ? 1 : 0;
  return a;
}

// The contacts in the file, in first-name order, read through a connection
// of the test's own.
QStringList StoredFirstNames(const QString& folder) {
  // Opens a separate connection so the check reads what reached the file, not what the window
  // shows. Each entry is "first|tel", so a phone change is checked together with its contact, and
  // "(not open)" marks a file that could not be opened.
  AddressFile file;
  QStringList names;
  if (!file.Open(folder.toStdString()).ok()) return {"(not open)"};
  AddressRecord a;
  file.SetToStart(messenger::AddressKey::FirstNameKey);
  while (file.Next(a).ok()) names << QString::fromStdString(a.FIRSTNAME + "|" + a.TEL);
  return names;
}

// One Address Book window over a file of five contacts.
struct Book {
  // Seeds the file through a connection of its own and closes it before the window opens the
  // folder itself; if the file cannot be opened, no window is made and window stays null.
  explicit Book(const QString& folder) {
    AddressFile file;
    if (!file.Open(folder.toStdString()).ok()) return;
    for (const AddressRecord& a :
         {Contact("Anna", "Zeller", "Acme", "anna@acme.com", "www.acme.com"),
          Contact("Bob", "adams", "", "", "", true), Contact("", "", "Only Co"),
          Contact("carl", "Smith", "beta", "", "javascript:alert(1)", true),
          Contact("Dora", "smallwood", "", "dora@x.org")}) {
      file.Insert(a);
    }
    file.Close();
    window =
        new AddressBookWindow(folder.toStdString(), nullptr, std::make_unique<FakeOpener>(desktop));
    window->show();
  }
  // The QPointer is null once the window has deleted itself on close, and deleting null does
  // nothing.
  ~Book() { delete window.data(); }

  template <class Widget>
  Widget* Find(const char* name) {
    // Looks a control up by object name anywhere under the window; null when none matches.
    return window->findChild<Widget*>(QString::fromLatin1(name));
  }
  QTableView* List() { return Find<QTableView>("BROWSE"); }
  QTabBar* Tabs() { return Find<QTabBar>("CURRENTTAB"); }
  // The first name of each row, or the company where there is none.
  QStringList Rows() {
    QStringList rows;
    QAbstractItemModel* model = List()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      const QString first = model->index(row, 0).data().toString();
      // Column 0 holds the first name and column 2 the company.
      rows << (first.isEmpty() ? model->index(row, 2).data().toString() : first);
    }
    return rows;
  }
  // The chosen row's first name; empty when none is chosen.
  QString Chosen() {
    // selectedRows reports column 0 of each selected row, so the text is the first name; a chosen
    // contact with no first name also gives empty text, as the insert test relies on.
    const QModelIndexList rows = List()->selectionModel()->selectedRows();
    return rows.isEmpty() ? QString() : rows.first().data().toString();
  }
  void ChooseRow(int row) { List()->selectRow(row); }
  void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
  // The entry window now open, if any.
  AddressEntryWindow* Entry() {
    // A hidden entry window is skipped, so only the one on screen is returned.
    for (auto* entry : window->findChildren<AddressEntryWindow*>()) {
      if (entry->isVisible()) return entry;
    }
    return nullptr;
  }
  // Returns the first visible message box among the window's descendants, or null.
  QMessageBox* Box() {
    for (auto* box : window->findChildren<QMessageBox*>()) {
      if (box->isVisible()) return box;
    }
    return nullptr;
  }
  // A point on the first letters of a cell's text.
  QPoint OnText(int row, int column) {
    const QRect cell = List()->visualRect(List()->model()->index(row, column));
    // Six pixels in from the cell's left edge at mid-height lands on the start of the text rather
    // than the blank rest of a wide cell, which matters where only a link's text reacts to the
    // mouse.
    return {cell.left() + 6, cell.center().y()};
  }

  Desktop desktop;
  QPointer<AddressBookWindow> window;
};

// Clears the field and then types each character, so the window sees real key presses. A QVERIFY
// in a helper returns only from the helper, though the failure is still recorded.
void Type(AddressEntryWindow* entry, const char* field, const QString& text) {
  auto* edit = entry->findChild<QLineEdit*>(QString::fromLatin1(field));
  QVERIFY(edit != nullptr);
  edit->clear();
  QTest::keyClicks(edit, text);
}

// Clicks a button found by object name, such as OK or CANCEL, inside a dialog like the entry
// window.
void Press(QWidget* dialog, const char* button) {
  auto* found = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
  QVERIFY(found != nullptr);
  QTest::mouseClick(found, Qt::LeftButton);
}

class AddressBookWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Each test function gets a fresh, empty temporary folder, which cleanup removes, so no test
  // sees another's contacts.
  void init() {
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
  }
  void cleanup() { folder_.reset(); }

  void controlsCarryTheirNamesTextsAndTips() {
    Book book(folder_->path());
    QCOMPARE(book.window->windowTitle(), QString("Address Book"));
    QVERIFY(!book.window->windowIcon().isNull());
    QVERIFY(!book.window->isModal());
    // The window deletes itself when closed, which closeEndsTheWindow depends on.
    QVERIFY(book.window->testAttribute(Qt::WA_DeleteOnClose));
    QStringList tabs;
    for (int i = 0; i < book.Tabs()->count(); ++i) tabs << book.Tabs()->tabText(i);
    // The & in each tab text marks its keyboard mnemonic.
    QCOMPARE(tabs, (QStringList{"Order by &First Name", "Order by &Last Name", "Order by &Company",
                                "Your &Shared Addresses"}));
    QStringList columns;
    for (int c = 0; c < book.List()->model()->columnCount(); ++c) {
      columns << book.List()->model()->headerData(c, Qt::Horizontal).toString();
      // Every column must open with a visible width.
      QVERIFY(book.List()->columnWidth(c) > 0);
    }
    QCOMPARE(columns, (QStringList{"First Name", "Last Name", "Company", "Tel Work", "Tel Home",
                                   "Cell", "Fax", "Email", "Web", "Other 1", "Other 2", "Notes"}));
    struct Button {
      const char* name;
      QString text;
      QString tip;
    };
    for (const Button& b :
         {Button{"INSERT", "&Insert", "Insert new entry - (Insert Key)"},
          Button{"EDIT", "&Edit", "Edit entry"},
          Button{"DELETE", "&Delete", "Delete entry (Del Key)"}, Button{"CLOSE", "Close", ""}}) {
      auto* button = book.Find<QPushButton>(b.name);
      QVERIFY2(button != nullptr, b.name);
      QCOMPARE(button->text(), b.text);
      QCOMPARE(button->toolTip(), b.tip);
    }

    book.Click("INSERT");
    AddressEntryWindow* entry = book.Entry();
    QVERIFY(entry != nullptr);
    QCOMPARE(entry->windowTitle(), QString("Adding an Address"));
    auto* form = entry->findChild<QFormLayout*>();
    QVERIFY(form != nullptr);
    struct Field {
      const char* name;
      QString prompt;
      int length;
    };
    for (const Field& f :
         {Field{"ADD:FIRSTNAME", "&First Name:", 25}, Field{"ADD:LASTNAME", "&Last Name:", 25},
          Field{"ADD:COMPANY", "&Company:", 25}, Field{"ADD:TEL", "&Tel Work:", 20},
          Field{"ADD:TELHOME", "Tel &Home:", 20}, Field{"ADD:CELL", "C&ell:", 20},
          Field{"ADD:FAX", "Fa&x:", 20}, Field{"ADD:EMAIL", "E&mail:", 40},
          Field{"ADD:WEB", "&Web:", 40}, Field{"ADD:OTHER1", "Other &1:", 80},
          Field{"ADD:OTHER2", "Other &2:", 80}}) {
      auto* edit = entry->findChild<QLineEdit*>(f.name);
      QVERIFY2(edit != nullptr, f.name);
      QCOMPARE(edit->maxLength(), f.length);
      // labelForField returns the prompt the form pairs with each line edit, so each prompt is
      // checked against its own field.
      auto* prompt = qobject_cast<QLabel*>(form->labelForField(edit));
      QVERIFY2(prompt != nullptr, f.name);
      QCOMPARE(prompt->text(), f.prompt);
    }
    auto* shared = entry->findChild<QCheckBox*>("ADD:SHARED");
    QVERIFY(shared != nullptr);
    QCOMPARE(shared->text(), QString("&Share this record with other people"));
    bool not_yet = false;
    for (auto* label : entry->findChildren<QLabel*>()) {
      // The label may be any of the entry window's labels.
      not_yet = not_yet || label->text() == "(Not functional yet)";
    }
    QVERIFY(not_yet);
    auto* pages = entry->findChild<QTabWidget*>();
    QCOMPARE(pages->tabText(0), QString("&Details"));
    QCOMPARE(pages->tabText(1), QString("&Notes"));
    QCOMPARE(entry->findChild<QPushButton*>("OK")->text(), QString("OK"));
    QCOMPARE(entry->findChild<QPushButton*>("CANCEL")->text(), QString("Cancel"));
    // The notes hold 255 characters; a longer paste is cut.
    auto* notes = entry->findChild<QPlainTextEdit*>("ADD:NOTES");
    // The text is set in one go rather than typed, so the cut is shown to apply to text that
    // arrives at once.
    notes->setPlainText(QString(300, u'n'));
    QCOMPARE(notes->toPlainText().size(), 255);
  }

  void eachTabListsItsOrderAndNameTabsLocate() {
    Book book(folder_->path());
    struct Case {
      int tab;
      QStringList rows;
      const char* locator;
    };
    // Tabs 0 to 3 are the first-name, last-name, company and shared orders. Switching tabs chooses
    // the first row, and only that order's locator field is visible; the shared tab shows none.
    const Case cases[] = {
        {0, {"Anna", "Bob", "carl", "Dora"}, "ADD:FIRSTNAME"},
        {1, {"Bob", "Dora", "carl", "Anna"}, "ADD:LASTNAME"},
        {2, {"Anna", "carl", "Only Co"}, "ADD:COMPANY"},
        {3, {"Bob", "carl"}, nullptr},
    };
    for (const Case& c : cases) {
      book.Tabs()->setCurrentIndex(c.tab);
      QCOMPARE(book.Rows(), c.rows);
      QCOMPARE(book.Chosen(), c.rows.first());
      for (const char* name : {"ADD:FIRSTNAME", "ADD:LASTNAME", "ADD:COMPANY"}) {
        auto* locator = book.Find<QLineEdit>(name);
        QVERIFY(locator != nullptr);
        QCOMPARE(locator->isVisible(), c.locator != nullptr && qstrcmp(name, c.locator) == 0);
      }
    }

    // The locator moves the list with each letter typed, in any case.
    book.Tabs()->setCurrentIndex(1);
    auto* last = book.Find<QLineEdit>("ADD:LASTNAME");
    QCOMPARE(last->maxLength(), 25);
    struct Typed {
      QString text;
      QString chosen;
    };
    // Last-name order is adams, smallwood, Smith, Zeller. "b" sorts after adams, so the next name,
    // smallwood, is chosen; "SMZ" passes Smith and lands on Zeller. The choice moves with the
    // letters typed, without Return.
    for (const Typed& t : {Typed{"s", "Dora"}, Typed{"SM", "Dora"}, Typed{"smi", "carl"},
                           Typed{"SMZ", "Anna"}, Typed{"b", "Dora"}, Typed{"", "Bob"}}) {
      last->clear();
      QTest::keyClicks(last, t.text);
      // With nothing typed there is no key press to act on, so Return sends the empty text, which
      // chooses the first row.
      if (t.text.isEmpty()) QTest::keyClick(last, Qt::Key_Return);
      QCOMPARE(book.Chosen(), t.chosen);
    }
    // Letters typed on the list go to the locator too.
    book.Tabs()->setCurrentIndex(0);
    book.List()->setFocus();
    // "bz" falls between Bob and carl, so carl is chosen just as if it had been typed into the
    // locator.
    QTest::keyClicks(book.List(), "bz");
    QCOMPARE(book.Find<QLineEdit>("ADD:FIRSTNAME")->text(), QString("bz"));
    QCOMPARE(book.Chosen(), QString("carl"));
  }

  void insertAddsAndShowsTheContactAndCancelWritesNothing() {
    Book book(folder_->path());
    const QStringList before = StoredFirstNames(folder_->path());
    // The Insert key on the list opens the same entry window as the INSERT button.
    QTest::keyClick(book.List(), Qt::Key_Insert);
    AddressEntryWindow* entry = book.Entry();
    QVERIFY(entry != nullptr);
    Type(entry, "ADD:FIRSTNAME", "Ben");
    Press(entry, "CANCEL");
    // Cancel leaves the file as it was and the list at four rows.
    QCOMPARE(StoredFirstNames(folder_->path()), before);
    QCOMPARE(book.Rows().size(), 4);

    book.Click("INSERT");
    entry = book.Entry();
    QVERIFY(entry != nullptr);
    Type(entry, "ADD:FIRSTNAME", "Ben");
    Type(entry, "ADD:TEL", "555 0100");
    Press(entry, "OK");
    // OK closes the entry window, and the new contact is placed in first-name order and chosen.
    QVERIFY(book.Entry() == nullptr);
    QCOMPARE(book.Rows(), (QStringList{"Anna", "Ben", "Bob", "carl", "Dora"}));
    QCOMPARE(book.Chosen(), QString("Ben"));
    QVERIFY(StoredFirstNames(folder_->path()).contains("Ben|555 0100"));

    // A contact this order leaves out is shown in one that lists it.
    book.Click("INSERT");
    entry = book.Entry();
    Type(entry, "ADD:COMPANY", "Zeta Supplies");
    Press(entry, "OK");
    // First-name order leaves out the company-only contact, so the window switches to the Company
    // tab, index 2. Zeta Supplies sorts after Acme, beta and Only Co, at row 3. Chosen() is empty
    // only because that row has no first name.
    QCOMPARE(book.Tabs()->currentIndex(), 2);
    QCOMPARE(book.Chosen(), QString());
    QCOMPARE(book.List()->selectionModel()->selectedRows().first().row(), 3);
  }

  void editWritesBackAndCancelLeavesTheContact() {
    Book book(folder_->path());
    book.ChooseRow(2);
    // Ctrl+Return on the list opens the chosen contact, carl, for editing.
    QTest::keyClick(book.List(), Qt::Key_Return, Qt::ControlModifier);
    AddressEntryWindow* entry = book.Entry();
    QVERIFY(entry != nullptr);
    QCOMPARE(entry->windowTitle(), QString("Editting an Address"));
    QCOMPARE(entry->findChild<QLineEdit*>("ADD:LASTNAME")->text(), QString("Smith"));
    Type(entry, "ADD:TEL", "555 0199");
    Press(entry, "CANCEL");
    // Cancel writes nothing back.
    QVERIFY(!StoredFirstNames(folder_->path()).contains("carl|555 0199"));

    // A double click is a click and then the second press.
    QTest::mouseClick(book.List()->viewport(), Qt::LeftButton, {}, book.OnText(2, 0));
    QTest::mouseDClick(book.List()->viewport(), Qt::LeftButton, {}, book.OnText(2, 0));
    entry = book.Entry();
    QVERIFY(entry != nullptr);
    QCOMPARE(entry->windowTitle(), QString("Editting an Address"));
    Type(entry, "ADD:FIRSTNAME", "Aaron");
    Type(entry, "ADD:TEL", "555 0199");
    Press(entry, "OK");
    // Renamed Aaron, carl's contact moves to the top of first-name order and stays chosen.
    QCOMPARE(book.Rows(), (QStringList{"Aaron", "Anna", "Bob", "Dora"}));
    QCOMPARE(book.Chosen(), QString("Aaron"));
    QVERIFY(StoredFirstNames(folder_->path()).contains("Aaron|555 0199"));
  }

  void sharedTickListsAndUntickRemovesTheContact() {
    Book book(folder_->path());
    book.ChooseRow(3);  // Dora
    book.Click("EDIT");
    AddressEntryWindow* entry = book.Entry();
    QVERIFY(entry != nullptr);
    // Ticking the box and pressing OK is enough to add Dora to the shared tab.
    entry->findChild<QCheckBox*>("ADD:SHARED")->setChecked(true);
    Press(entry, "OK");
    book.Tabs()->setCurrentIndex(3);
    QCOMPARE(book.Rows(), (QStringList{"Bob", "carl", "Dora"}));

    book.ChooseRow(0);
    book.Click("EDIT");
    entry = book.Entry();
    // The edit window starts with the box ticked from the stored record.
    QVERIFY(entry->findChild<QCheckBox*>("ADD:SHARED")->isChecked());
    entry->findChild<QCheckBox*>("ADD:SHARED")->setChecked(false);
    Press(entry, "OK");
    // Unticking drops Bob from the shared order while that tab is shown.
    QCOMPARE(book.Rows(), (QStringList{"carl", "Dora"}));
  }

  void deleteAsksFirstAndNoKeepsTheContact() {
    Book book(folder_->path());
    book.ChooseRow(1);  // Bob
    QTest::keyClick(book.List(), Qt::Key_Delete);
    QMessageBox* ask = book.Box();
    QVERIFY(ask != nullptr);
    QCOMPARE(ask->windowTitle(), QString("Confirm Delete"));
    QCOMPARE(ask->text(), QString("Are you sure you want to delete the highlighted record?"));
    // No is the default button, so Return on this question keeps the contact.
    QCOMPARE(ask->defaultButton(), ask->button(QMessageBox::No));
    QTest::mouseClick(ask->button(QMessageBox::No), Qt::LeftButton);
    QCOMPARE(book.Rows(), (QStringList{"Anna", "Bob", "carl", "Dora"}));

    book.Click("DELETE");
    ask = book.Box();
    QVERIFY(ask != nullptr);
    QTest::mouseClick(ask->button(QMessageBox::Yes), Qt::LeftButton);
    QCOMPARE(book.Rows(), (QStringList{"Anna", "carl", "Dora"}));
    // After the deletion, carl, the contact that followed Bob, is chosen.
    QCOMPARE(book.Chosen(), QString("carl"));
    // Walking the first-name key now yields Anna, carl and Dora; the company-only contact has no
    // first name and is not counted.
    QCOMPARE(StoredFirstNames(folder_->path()).size(), 3);
  }

  void linksGoToTheDesktopAndRefusalsAreShown() {
    Book book(folder_->path());
    QWidget* cells = book.List()->viewport();
    // Indexes of the Email and Web columns in the header list checked above.
    const int email = 7;
    const int web = 8;
    // Scrolling to the web column brings both link columns into view so their cells can be hovered
    // and clicked.
    book.List()->scrollTo(book.List()->model()->index(0, web));

    // A hand over a link's text, not over the blank rest of the cell.
    QMouseEvent over(QEvent::MouseMove, book.OnText(0, email),
                     cells->mapToGlobal(book.OnText(0, email)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // A plain mouse move with no button held is what changes the cursor over a link.
    QApplication::sendEvent(cells, &over);
    QCOMPARE(cells->cursor().shape(), Qt::PointingHandCursor);
    // Three pixels in from the cell's bottom-right corner is still inside the cell but past the
    // short address text.
    const QPoint blank =
        book.List()->visualRect(book.List()->model()->index(0, email)).bottomRight() - QPoint(3, 3);
    QMouseEvent beside(QEvent::MouseMove, blank, cells->mapToGlobal(blank), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(cells, &beside);
    QCOMPARE(cells->cursor().shape(), Qt::ArrowCursor);
    // A click on the blank part of a link cell opens nothing.
    QTest::mouseClick(cells, Qt::LeftButton, {}, blank);
    QVERIFY(book.desktop.opened.isEmpty());

    QTest::mouseClick(cells, Qt::LeftButton, {}, book.OnText(0, email));
    QTest::mouseClick(cells, Qt::LeftButton, {}, book.OnText(0, web));
    QTest::mouseClick(cells, Qt::LeftButton, {}, book.OnText(3, email));
    QCOMPARE(book.desktop.opened,
             (QStringList{"mailto:Anna%20Zeller%20%3Canna@acme.com%3E", "http://www.acme.com",
                          "mailto:Dora%20smallwood%20%3Cdora@x.org%3E"}));
    QVERIFY(book.Box() == nullptr);

    // carl's web field would run a script: refused, with the reason.
    QTest::mouseClick(cells, Qt::LeftButton, {}, book.OnText(2, web));
    // The refused link never reaches the desktop, so the count stays at three.
    QCOMPARE(book.desktop.opened.size(), 3);
    QMessageBox* box = book.Box();
    QVERIFY(box != nullptr);
    QCOMPARE(box->windowTitle(), QString("Shell Execute Error"));
    QVERIFY2(box->text().contains("javascript:"), qPrintable(box->text()));
    box->close();

    // A non-empty answer from the desktop is shown exactly as given, in the same error box.
    book.desktop.failure = "No program on this desktop opens mail";
    QTest::mouseClick(cells, Qt::LeftButton, {}, book.OnText(0, email));
    box = book.Box();
    QVERIFY(box != nullptr);
    QCOMPARE(box->windowTitle(), QString("Shell Execute Error"));
    QCOMPARE(box->text(), book.desktop.failure);
  }

  // Another window deleted the contact while it was being edited: the
  // store's text is shown, the typing is kept, and nothing is written.
  void aFailedWriteIsReportedAndKeepsTheEntryOpen() {
    Book book(folder_->path());
    book.ChooseRow(1);  // Bob
    book.Click("EDIT");
    AddressEntryWindow* entry = book.Entry();
    QVERIFY(entry != nullptr);
    {
      AddressFile other;
      QVERIFY(other.Open(folder_->path().toStdString()).ok());
      AddressRecord bob;
      // Fetch on the first-name key with a record holding only "Bob" makes Bob current, so
      // DeleteCurrent removes him behind the open entry window.
      QVERIFY(other.Fetch(messenger::AddressKey::FirstNameKey, Contact("Bob", "", ""), bob).ok());
      QVERIFY(other.DeleteCurrent().ok());
    }
    const QStringList before = StoredFirstNames(folder_->path());
    Type(entry, "ADD:TEL", "555 0123");
    Press(entry, "OK");
    // The same entry window is still the one shown, and the error box is its own child rather than
    // the book window's.
    QCOMPARE(book.Entry(), entry);
    QMessageBox* box = entry->findChild<QMessageBox*>();
    QVERIFY(box != nullptr && box->isVisible());
    QCOMPARE(box->text(), QString("No current record: Address"));
    QCOMPARE(StoredFirstNames(folder_->path()), before);
  }

  void aFileThatCannotBeOpenedIsReported() {
    // A folder named Address.db sits where the file would be, so the window cannot open the store.
    QVERIFY(QDir(folder_->path()).mkpath("Address.db"));  // a folder where the file belongs
    Desktop desktop;
    QPointer<AddressBookWindow> window = new AddressBookWindow(
        folder_->path().toStdString(), nullptr, std::make_unique<FakeOpener>(desktop));
    // The guard deletes the window when the test function ends, including an early return from a
    // failed QVERIFY, and before the Desktop it points to.
    const auto drop = qScopeGuard([&] { delete window.data(); });
    window->show();
    QMessageBox* box = window->findChild<QMessageBox*>();
    QVERIFY(box != nullptr && box->isVisible());
    QVERIFY2(!box->text().isEmpty(), "the store's text");
    // With no file open, only Close stays enabled.
    QVERIFY(!window->findChild<QPushButton*>("INSERT")->isEnabled());
    QVERIFY(!window->findChild<QPushButton*>("EDIT")->isEnabled());
    QVERIFY(!window->findChild<QPushButton*>("DELETE")->isEnabled());
    QVERIFY(window->findChild<QPushButton*>("CLOSE")->isEnabled());
  }

  void closeEndsTheWindow() {
    Book book(folder_->path());
    book.Click("CLOSE");
    // WA_DeleteOnClose deletes the window later, from the event loop, so QTRY_VERIFY keeps
    // processing events until the QPointer turns null.
    QTRY_VERIFY(book.window.isNull());
  }

 private:
  // Made in init and reset in cleanup, so each test function has a folder of its own.
  std::unique_ptr<QTemporaryDir> folder_;
};

}  // namespace

// QTEST_MAIN builds the application object the widgets need and runs each private slot as a test,
// with init and cleanup around each one.
QTEST_MAIN(AddressBookWindowTest)
#include "address_book_window_test.moc"
