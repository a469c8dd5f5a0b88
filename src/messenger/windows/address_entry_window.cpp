/*
 * Edits one contact in a form built from a table of fields, each tied to an `AddressRecord`
 * member, plus a share box and a notes tab. `Record` reads the widgets back through the same
 * table, so `fields_[i]` always matches `Fields()[i]`. OK calls `Ok`, which hands the record to
 * `save_` and closes the window only when that returns an empty text; otherwise it shows the text
 * and keeps the window open. The notes are held to the store's limit as they change.
 */
#include "messenger/windows/address_entry_window.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QVBoxLayout>
#include <utility>

#include "messenger/windows/data_folder_file.h"
#include "messenger/windows/title_room.h"

namespace messenger {
namespace {

// One line field: its prompt with its mnemonic, its object name, the most letters it takes, and
// the record member it reads and writes.
struct FieldDef {
  const char* prompt;
  const char* name;
  int length;
  std::string AddressRecord::*member;
};

// Must equal the size of `fields_`, as both loops index it by the table's index.
constexpr int kFieldCount = 11;
// Built once, on the first call.
const std::array<FieldDef, kFieldCount>& Fields() {
  static const std::array<FieldDef, kFieldCount> fields = {{
      {"&First Name:", "ADD:FIRSTNAME", 25, &AddressRecord::FIRSTNAME},
      {"&Last Name:", "ADD:LASTNAME", 25, &AddressRecord::LASTNAME},
      {"&Company:", "ADD:COMPANY", 25, &AddressRecord::COMPANY},
      {"&Tel Work:", "ADD:TEL", 20, &AddressRecord::TEL},
      {"Tel &Home:", "ADD:TELHOME", 20, &AddressRecord::TELHOME},
      {"C&ell:", "ADD:CELL", 20, &AddressRecord::CELL},
      {"Fa&x:", "ADD:FAX", 20, &AddressRecord::FAX},
      {"E&mail:", "ADD:EMAIL", 40, &AddressRecord::EMAIL},
      {"&Web:", "ADD:WEB", 40, &AddressRecord::WEB},
      {"Other &1:", "ADD:OTHER1", 80, &AddressRecord::OTHER1},
      {"Other &2:", "ADD:OTHER2", 80, &AddressRecord::OTHER2},
  }};
  return fields;
}

// The store's limit on notes, which `KeepNotesShort` keeps.
constexpr int kNotesLength = static_cast<int>(AddressFormat::kNotesLimit);

}  // namespace

AddressEntryWindow::AddressEntryWindow(Mode mode, const AddressRecord& record, Save save,
                                       QWidget* parent)
    : QDialog(parent), save_(std::move(save)) {
  setObjectName(QStringLiteral("UPDATEADDRESS"));
  setWindowTitle(mode == Mode::Adding ? QStringLiteral("Adding an Address")
                                      : QStringLiteral("Editting an Address"));
  setWindowIcon(DataFolderOrBuiltInIcon("AddressBook.ico"));

  auto* details = new QWidget;
  auto* form = new QFormLayout(details);
  const int letter = fontMetrics().averageCharWidth();
  for (std::size_t i = 0; i < Fields().size(); ++i) {
    const FieldDef& def = Fields()[i];
    auto* field = new QLineEdit(QString::fromStdString(record.*def.member));
    field->setObjectName(QString::fromLatin1(def.name));
    field->setMaxLength(def.length);
    // Room for the whole of a short field; the long ones scroll past 40 letters.
    field->setMinimumWidth((std::min(def.length, 40) + 2) * letter);
    fields_[i] = field;
    form->addRow(QString::fromLatin1(def.prompt), field);
  }
  shared_ = new QCheckBox(QStringLiteral("&Share this record with other people"));
  shared_->setObjectName(QStringLiteral("ADD:SHARED"));
  // Any nonzero value ticks the box; `Record` writes back only 1 or 0.
  shared_->setChecked(record.SHARED != 0);
  auto* not_yet = new QLabel(QStringLiteral("(Not functional yet)"));
  not_yet->setTextFormat(Qt::PlainText);
  not_yet->setEnabled(false);
  auto* share_row = new QHBoxLayout;
  share_row->addWidget(shared_);
  share_row->addWidget(not_yet);
  share_row->addStretch(1);
  form->addRow(share_row);

  notes_ = new QPlainTextEdit(QString::fromStdString(record.NOTES));
  notes_->setObjectName(QStringLiteral("ADD:NOTES"));
  // Tab moves to the next control instead of being typed into the notes.
  notes_->setTabChangesFocus(true);
  connect(notes_, &QPlainTextEdit::textChanged, this, &AddressEntryWindow::KeepNotesShort);
  auto* notes_page = new QWidget;
  auto* notes_layout = new QVBoxLayout(notes_page);
  notes_layout->addWidget(notes_);

  auto* tabs = new QTabWidget;
  tabs->setObjectName(QStringLiteral("CURRENTTAB"));
  tabs->addTab(details, QStringLiteral("&Details"));
  tabs->addTab(notes_page, QStringLiteral("&Notes"));

  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("OK"));
  // As the default button, OK is pressed by Enter in a line field.
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("CANCEL"));
  // OK goes through `Ok`, not `accept`, so a failed save leaves the window open.
  connect(ok, &QPushButton::clicked, this, &AddressEntryWindow::Ok);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs);
  layout->addWidget(buttons);
  MakeRoomForTitle(*this);
  fields_[0]->setFocus();
}

// Builds a new record from the widgets; the line fields lose surrounding spaces, so "  Ann " is
// saved as "Ann", while the notes are kept as typed.
AddressRecord AddressEntryWindow::Record() const {
  AddressRecord record;
  for (std::size_t i = 0; i < Fields().size(); ++i) {
    record.*Fields()[i].member = fields_[i]->text().trimmed().toStdString();
  }
  record.SHARED = shared_->isChecked() ? 1 : 0;
  record.NOTES = notes_->toPlainText().toStdString();
  return record;
}

void AddressEntryWindow::Ok() {
  // `save_` writes the record and returns the store's failure text, or an empty text on success.
  const QString failure = save_(Record());
  if (failure.isEmpty()) {
    accept();
    return;
  }
  auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), failure, QMessageBox::Ok, this);
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // The window stays open behind the warning with everything the user typed.
  box->open();
}

// A pasted text longer than the notes hold is cut at their end.
void AddressEntryWindow::KeepNotesShort() {
  // Counts in `QString` characters; cutting the text changes it again, and that second call
  // returns at the size check.
  const QString text = notes_->toPlainText();
  if (text.size() <= kNotesLength) return;
  QTextCursor cursor = notes_->textCursor();
  cursor.setPosition(kNotesLength);
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  // The cursor is left at the cut, at the end of the notes.
  notes_->setTextCursor(cursor);
}

}  // namespace messenger
