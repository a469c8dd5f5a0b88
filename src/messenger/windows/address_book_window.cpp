/*
 * Shows the contacts of one address file in a table, with a tab per order, a locator for the name
 * orders, and Insert, Edit, Delete and Close buttons. The constructor opens the file and the
 * destructor closes it; if the open fails, `usable_` stays false and every action returns at once.
 * Each read or write of the book goes through `Rewrite`, which runs it inside the model's reset
 * and keeps the column widths. `Choose` then selects the resulting row and sets Edit and Delete to
 * match. An event filter on the list and its viewport turns keys into button actions and clicks on
 * link text into desktop opens.
 */
#include "messenger/windows/address_book_window.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "messenger/address_links.h"
#include "messenger/windows/address_entry_window.h"
#include "messenger/windows/address_model.h"
#include "messenger/windows/data_folder_file.h"

namespace messenger {
namespace {

// One entry per tab, in tab order; a tab's index is also the `AddressView` passed to `ChooseView`
// and the slot of its locator in `locators_`.
struct Tab {
  const char* text;
  const char* locator;  // the name of its locator's field; none for shared
};
constexpr std::array<Tab, kAddressViews> kTabs = {{{"Order by &First Name", "ADD:FIRSTNAME"},
                                                   {"Order by &Last Name", "ADD:LASTNAME"},
                                                   {"Order by &Company", "ADD:COMPANY"},
                                                   {"Your &Shared Addresses", nullptr}}};
// The most letters a locator takes; its field is made three letters wider so the clear button does
// not cover the text.
constexpr int kLocatorLength = 25;

QString FromStore(const std::string& text) { return QString::fromStdString(text); }

// Makes a named button whose `&` marks its mnemonic; a null `tip` leaves it without a tooltip.
QPushButton* Button(const char* text, const char* name, const char* tip, QWidget* parent) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  if (tip != nullptr) button->setToolTip(QString::fromLatin1(tip));
  // Enter in a locator must not press a button.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

AddressBookWindow::AddressBookWindow(const std::filesystem::path& data_folder, QWidget* parent,
                                     std::unique_ptr<LinkOpener> opener)
    : QDialog(parent), opener_(std::move(opener)) {
  setObjectName(QStringLiteral("VIEWADDRESSES"));
  setWindowTitle(QStringLiteral("Address Book"));
  setWindowIcon(DataFolderOrBuiltInIcon("AddressBook.ico"));
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  // Closing deletes the window, so the destructor closes the file whichever way the window is
  // closed.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setSizeGripEnabled(true);

  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("CURRENTTAB"));
  tabs_->setExpanding(false);
  auto* locators = new QStackedWidget(this);
  // The average letter is the unit for the locator widths and the gap before Close.
  const int letter = fontMetrics().averageCharWidth();
  for (std::size_t i = 0; i < kTabs.size(); ++i) {
    tabs_->addTab(QString::fromLatin1(kTabs[i].text));
    auto* page = new QWidget(locators);
    locators->addWidget(page);
    // The shared tab still gets an empty page, so the stacked pages stay at the same indexes as
    // the tabs; its slot in `locators_` stays null, which `LocateTyped` and the event filter
    // check.
    if (kTabs[i].locator == nullptr) continue;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    auto* prompt = new QLabel(QStringLiteral("Locate:"), page);
    prompt->setTextFormat(Qt::PlainText);
    auto* locator = new QLineEdit(page);
    locator->setObjectName(QString::fromLatin1(kTabs[i].locator));
    locator->setMaxLength(kLocatorLength);
    locator->setFixedWidth((kLocatorLength + 3) * letter);
    locator->setClearButtonEnabled(true);
    prompt->setBuddy(locator);
    row->addWidget(prompt);
    row->addWidget(locator);
    row->addStretch(1);
    locators_[i] = locator;
    // Both typing and Enter run the search again on the locator's whole text.
    connect(locator, &QLineEdit::textEdited, this, &AddressBookWindow::LocateTyped);
    connect(locator, &QLineEdit::returnPressed, this, &AddressBookWindow::LocateTyped);
  }

  // The model holds `book_` by reference, so after each `Rewrite` it shows whatever the book then
  // holds.
  model_ = new AddressModel(book_, this);
  list_ = new QTableView(this);
  list_->setObjectName(QStringLiteral("BROWSE"));
  list_->setModel(model_);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setWordWrap(false);
  list_->setTextElideMode(Qt::ElideRight);
  list_->setAlternatingRowColors(true);
  // Tab leaves the list instead of moving from cell to cell.
  list_->setTabKeyNavigation(false);
  list_->verticalHeader()->hide();
  // Each row is one text line plus 6 pixels high; the window's first height below is counted in
  // these rows.
  list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  list_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  list_->horizontalHeader()->setSectionsMovable(false);
  list_->horizontalHeader()->setHighlightSections(false);
  list_->horizontalHeader()->setStretchLastSection(true);
  list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Mouse tracking sends moves without a pressed button, so the filter can change the cursor over
  // link text.
  list_->viewport()->setMouseTracking(true);
  list_->viewport()->installEventFilter(this);
  // The viewport gets the mouse events and the list itself gets the keys; the filter tells them
  // apart by `watched`.
  list_->installEventFilter(this);

  insert_ = Button("&Insert", "INSERT", "Insert new entry - (Insert Key)", this);
  edit_ = Button("&Edit", "EDIT", "Edit entry", this);
  delete_ = Button("&Delete", "DELETE", "Delete entry (Del Key)", this);
  auto* close = Button("Close", "CLOSE", nullptr, this);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(insert_);
  buttons->addWidget(edit_);
  buttons->addWidget(delete_);
  buttons->addSpacing(letter * 2);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(locators);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);

  connect(insert_, &QPushButton::clicked, this, &AddressBookWindow::Insert);
  connect(edit_, &QPushButton::clicked, this, &AddressBookWindow::Edit);
  connect(delete_, &QPushButton::clicked, this, &AddressBookWindow::Delete);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  connect(list_, &QTableView::doubleClicked, this, &AddressBookWindow::Edit);
  // A cleared selection disables Edit and Delete; `Choose` sets them too, adding the `usable_`
  // check.
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    edit_->setEnabled(Chosen().has_value());
    delete_->setEnabled(Chosen().has_value());
  });
  // A new tab shows the locator page of the same index and reloads the rows in that order.
  connect(tabs_, &QTabBar::currentChanged, this, [this, locators](int tab) {
    locators->setCurrentIndex(tab);
    ChooseTab(tab);
  });

  // On failure every control but Close stays disabled; Edit and Delete are turned off by
  // `Choose(std::nullopt)`.
  const StoreError opened = file_.Open(data_folder);
  usable_ = opened.ok();
  for (QWidget* part : std::initializer_list<QWidget*>{tabs_, locators, list_, insert_}) {
    part->setEnabled(usable_);
  }
  if (usable_) {
    // The tab signal was connected after the tabs were added, so the first order is loaded here
    // directly.
    ChooseTab(0);
  } else {
    Choose(std::nullopt);
    Report(windowTitle(), FromStore(opened.text));
  }
  // The columns are measured from the rows just loaded, so this must come after `ChooseTab`.
  FitColumns();

  // Wide enough for most columns at once, within the screen.
  int wanted = 2 * list_->frameWidth() + list_->verticalScrollBar()->sizeHint().width();
  for (int column = 0; column < AddressModel::kColumnCount; ++column) {
    wanted += list_->columnWidth(column);
  }
  const QRect screen = this->screen()->availableGeometry();
  // At most nine tenths of the screen's width; 28 rows high but at most three quarters of its
  // height, so with 20-pixel rows 560 pixels are wanted and a 700-pixel screen allows 525.
  resize(std::min(wanted + 2 * layout->contentsMargins().left(), screen.width() * 9 / 10),
         std::min(28 * list_->verticalHeader()->defaultSectionSize(), screen.height() * 3 / 4));
  list_->setFocus();
}

AddressBookWindow::~AddressBookWindow() { file_.Close(); }

// Returns true for a key it has handled so the list never sees it; everything else goes on to
// `QDialog`.
bool AddressBookWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport()) {
    if (event->type() == QEvent::MouseMove) {
      const auto* move = static_cast<QMouseEvent*>(event);
      // The hand cursor shows only over a link's text, as `LinkAt` measures it.
      if (LinkAt(move->position().toPoint()).isValid()) {
        list_->viewport()->setCursor(Qt::PointingHandCursor);
      } else {
        list_->viewport()->unsetCursor();
      }
    } else if (event->type() == QEvent::MouseButtonRelease) {
      const auto* release = static_cast<QMouseEvent*>(event);
      const QModelIndex link = LinkAt(release->position().toPoint());
      // Only a plain left click opens a link; the release is not swallowed, so the list still
      // selects the row.
      if (release->button() == Qt::LeftButton && release->modifiers() == Qt::NoModifier &&
          link.isValid()) {
        OpenLink(link);
      }
    }
  } else if (watched == list_ && event->type() == QEvent::KeyPress) {
    // The list's keys: Insert, Delete and Ctrl+Enter act as the buttons.
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is dropped so the keypad's Insert, Delete and Enter act as the main keys do.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (modifiers == Qt::NoModifier && key->key() == Qt::Key_Insert) {
      Insert();
      return true;
    }
    if (modifiers == Qt::NoModifier && key->key() == Qt::Key_Delete) {
      Delete();
      return true;
    }
    if (modifiers == Qt::ControlModifier && enter) {
      Edit();
      return true;
    }
    // Letters typed on the list go to the locator, as the list's own search
    // would look at the first column whatever the order.
    const QString text = key->text();
    // A printable key with at most Shift counts as typing; Ctrl and Alt combinations go on to the
    // list.
    const bool typed = !text.isEmpty() && text.at(0).isPrint() &&
                       (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
    if (typed) {
      if (QLineEdit* locator = locators_[static_cast<std::size_t>(tabs_->currentIndex())]) {
        locator->setFocus();
        locator->insert(text);
        LocateTyped();
      }
      // Typing is swallowed even on the shared tab, which has no locator, so the list's own search
      // never runs.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Every locator is cleared because a text typed for one order would not match another; after
// reloading, row 0 is chosen, which clears the choice when the order is empty.
void AddressBookWindow::ChooseTab(int tab) {
  if (!usable_) return;
  for (QLineEdit* locator : locators_) {
    if (locator != nullptr) locator->clear();
  }
  const StoreError e =
      Rewrite([tab](AddressBook& book) { return book.ChooseView(static_cast<AddressView>(tab)); });
  // The failure is shown, but the first row is still chosen from whatever the book holds.
  if (!e.ok()) Report(windowTitle(), FromStore(e.text));
  Choose(0);
}

// Asks the book for the row of the locator's text; a row left below zero clears the choice and
// nothing scrolls.
void AddressBookWindow::LocateTyped() {
  const QLineEdit* locator = locators_[static_cast<std::size_t>(tabs_->currentIndex())];
  if (locator == nullptr) return;
  std::int64_t row = -1;
  if (const StoreError e = book_.Locate(locator->text().toStdString(), row); !e.ok()) {
    Report(windowTitle(), FromStore(e.text));
    return;
  }
  Choose(row);
  if (row >= 0) {
    // The found row goes to the top of the list so the rows after it are shown.
    list_->scrollTo(model_->index(static_cast<int>(row), 0), QAbstractItemView::PositionAtTop);
  }
}

void AddressBookWindow::Insert() {
  if (!usable_) return;
  // Runs later, when the entry window's OK is pressed; an empty return tells that window to close.
  auto save = [this](const AddressRecord& record) -> QString {
    std::optional<std::int64_t> row;
    const StoreError e = Rewrite([&](AddressBook& book) { return book.Add(record, row); });
    if (!e.ok()) return FromStore(e.text);
    // When the shown order does not list the new contact, switching tabs reloads the rows in
    // another order through `ChooseTab`, and `NewestRowOf` then finds the contact there; if no
    // order lists it, `row` stays empty and the choice is cleared.
    if (!row) {
      // Not listed in this order: shown in the first order that lists it.
      for (int tab = 0; tab < kAddressViews; ++tab) {
        if (!Lists(static_cast<AddressView>(tab), record)) continue;
        tabs_->setCurrentIndex(tab);
        book_.NewestRowOf(record, row);
        break;
      }
    }
    Choose(row);
    return {};
  };
  auto* entry = new AddressEntryWindow(AddressEntryWindow::Mode::Adding, {}, save, this);
  entry->setAttribute(Qt::WA_DeleteOnClose);
  // `open` shows the entry window modal to this one without blocking the event loop.
  entry->open();
}

void AddressBookWindow::Edit() {
  const std::optional<int> chosen = Chosen();
  if (!usable_ || !chosen) return;
  const AddressBook::Entry* entry = book_.At(*chosen);
  if (entry == nullptr) return;
  // The callback keeps the entry's position by value, not the entry pointer, and the entry window
  // starts from a copy of the record.
  auto save = [this, at = entry->position](const AddressRecord& record) -> QString {
    std::optional<std::int64_t> row;
    const StoreError e = Rewrite([&](AddressBook& book) { return book.Change(at, record, row); });
    if (!e.ok()) return FromStore(e.text);
    Choose(row);
    return {};
  };
  auto* window =
      new AddressEntryWindow(AddressEntryWindow::Mode::Editing, entry->record, save, this);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->open();
}

// Asks first, with No as the default; the row and the position are taken when asking, not when
// answered.
void AddressBookWindow::Delete() {
  const std::optional<int> chosen = Chosen();
  if (!usable_ || !chosen) return;
  const AddressBook::Entry* entry = book_.At(*chosen);
  if (entry == nullptr) return;
  auto* ask = new QMessageBox(QMessageBox::Question, QStringLiteral("Confirm Delete"),
                              QStringLiteral("Are you sure you want to delete the highlighted "
                                             "record?"),
                              QMessageBox::Yes | QMessageBox::No, this);
  ask->setDefaultButton(QMessageBox::No);
  ask->setAttribute(Qt::WA_DeleteOnClose);
  connect(ask, &QMessageBox::finished, this, [this, ask, row = *chosen, at = entry->position] {
    // No, Escape or closing the box leaves the book unchanged.
    if (ask->clickedButton() != ask->button(QMessageBox::Yes)) return;
    const StoreError e = Rewrite([&](AddressBook& book) { return book.Delete(at); });
    if (!e.ok()) Report(windowTitle(), FromStore(e.text));
    // The same row number stays chosen, or the new last row: deleting row 4 of 5 leaves size 4 and
    // chooses row min(4, 3) = 3; an emptied book gives -1 and clears the choice.
    Choose(std::min<std::int64_t>(row, book_.size() - 1));
  });
  ask->open();
}

void AddressBookWindow::OpenLink(const QModelIndex& index) {
  const AddressRecord* record = model_->RecordAt(index.row());
  if (record == nullptr) return;
  // The Email column builds a mail link from the first and last name and the address; any other
  // link column builds a web link.
  const DesktopLink link = index.column() == AddressModel::kEmail
                               ? MailLink(record->FIRSTNAME, record->LASTNAME, record->EMAIL)
                               : WebLink(record->WEB);
  const QString caption = QStringLiteral("Shell Execute Error");
  if (!link.ok()) {
    Report(caption, FromStore(link.refusal));
    return;
  }
  // Strict parsing rejects a malformed encoding instead of repairing it, and the reason is shown.
  const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(link.url), QUrl::StrictMode);
  if (!url.isValid()) {
    Report(caption, QStringLiteral("%1 is not an address the desktop can open: %2")
                        .arg(FromStore(link.url), url.errorString()));
    return;
  }
  // The opener returns an empty text on success and its failure text otherwise.
  if (const QString failure = opener_->Open(url); !failure.isEmpty()) Report(caption, failure);
}

// A link is its text, not the blank rest of its cell: a click there only
// chooses the row.
QModelIndex AddressBookWindow::LinkAt(const QPoint& point) const {
  const QModelIndex index = list_->indexAt(point);
  if (!index.isValid() || !AddressModel::IsLink(index.column())) return {};
  const QString text = model_->TextAt(index.row(), index.column());
  if (text.isEmpty()) return {};
  // The clickable part starts after the cell's text margin and is only as wide as the text: in a
  // 200-pixel cell with 80 pixels of text, only those 80 pixels open the link.
  const int margin = list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1;
  QRect shown = list_->visualRect(index).adjusted(margin, 0, -margin, 0);
  shown.setWidth(std::min(shown.width(), list_->fontMetrics().horizontalAdvance(text)));
  return shown.contains(point) ? index : QModelIndex();
}

// The list allows one selected row, so the first selected row is the chosen one.
std::optional<int> AddressBookWindow::Chosen() const {
  const QModelIndexList rows = list_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return std::nullopt;
  return rows.first().row();
}

void AddressBookWindow::Choose(std::optional<std::int64_t> row) {
  // A row is known only inside the model's rows; an empty or out-of-range row clears the selection
  // and disables Edit and Delete.
  const bool known = row && *row >= 0 && *row < model_->rowCount();
  edit_->setEnabled(known && usable_);
  delete_->setEnabled(known && usable_);
  if (!known) {
    list_->selectionModel()->clear();
    return;
  }
  const QModelIndex index = model_->index(static_cast<int>(*row), 0);
  // Selects the whole row and also moves the current index, so the keys go on from the chosen row.
  list_->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  list_->scrollTo(index);
}

// A warning that does not block; plain text keeps the store's text from being read as markup, and
// the box deletes itself.
void AddressBookWindow::Report(const QString& caption, const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Warning, caption, text, QMessageBox::Ok, this);
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

StoreError AddressBookWindow::Rewrite(const std::function<StoreError(AddressBook&)>& change) {
  // The header forgets the widths the user gave the columns when the rows
  // are read again.
  std::array<int, AddressModel::kColumnCount> widths{};
  for (int column = 0; column < AddressModel::kColumnCount; ++column) {
    widths[static_cast<std::size_t>(column)] = list_->columnWidth(column);
  }
  // The model's reset wraps the change, and the widths are put back whether or not it failed; its
  // error is returned unchanged.
  const StoreError e = model_->Change(change);
  for (int column = 0; column < AddressModel::kColumnCount; ++column) {
    list_->setColumnWidth(column, widths[static_cast<std::size_t>(column)]);
  }
  return e;
}

// Each column is at least as wide as its title and its given width (in
// quarters of an average letter), and wide enough for the texts of the first
// rows, up to a limit: a phone number or mail address is read whole.
void AddressBookWindow::FitColumns() {
  // At most 64 rows are measured, however large the book.
  constexpr int kRowsMeasured = 64;
  constexpr int kMostLetters = 40;
  QHeaderView* header = list_->horizontalHeader();
  const QFontMetrics metrics = list_->fontMetrics();
  const int letter = metrics.averageCharWidth();
  const int margin =
      2 * (list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1) + letter;
  const int rows = std::min(model_->rowCount(), kRowsMeasured);
  for (int column = 0; column < AddressModel::kColumnCount; ++column) {
    int widest = 0;
    // Notes are never measured: their column takes only its given width and its title.
    for (int row = 0; row < rows && column != AddressModel::kNotes; ++row) {
      widest = std::max(widest, metrics.horizontalAdvance(model_->TextAt(row, column)));
    }
    header->setSectionResizeMode(column, QHeaderView::Interactive);
    // With 7-pixel letters the Email column gets at least 96 × 7 / 4 + 7 = 175 pixels; a 300-pixel
    // address is capped at 40 × 7 = 280 pixels before the margin is added.
    list_->setColumnWidth(column, std::max({AddressModel::WidthOf(column) * letter / 4 + letter,
                                            header->sectionSizeHint(column),
                                            std::min(widest, kMostLetters * letter) + margin}));
  }
}

}  // namespace messenger
