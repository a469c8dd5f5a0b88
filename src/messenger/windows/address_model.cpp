/*
 * A table model over an `AddressBook` held by reference, reading each row from the book when the
 * view asks for it. A table maps each column to its title, its record member and its given width.
 * `Change` wraps any change of the book in a model reset, so the view rereads every row and drops
 * its selection. Cells show the member's text, with the notes cut to one line and the link columns
 * drawn blue and underlined.
 */
#include "messenger/windows/address_model.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <array>
#include <climits>

namespace messenger {
namespace {

// A column's header title, the record member it shows, and its width in quarters of an average
// letter.
struct ColumnDef {
  const char* title;
  std::string AddressRecord::*field;
  int width;
};

// The order must match the `Column` enum, whose values index this table.
const std::array<ColumnDef, AddressModel::kColumnCount>& Columns() {
  static const std::array<ColumnDef, AddressModel::kColumnCount> columns = {{
      {"First Name", &AddressRecord::FIRSTNAME, 43},
      {"Last Name", &AddressRecord::LASTNAME, 48},
      {"Company", &AddressRecord::COMPANY, 49},
      {"Tel Work", &AddressRecord::TEL, 40},
      {"Tel Home", &AddressRecord::TELHOME, 39},
      {"Cell", &AddressRecord::CELL, 49},
      {"Fax", &AddressRecord::FAX, 36},
      {"Email", &AddressRecord::EMAIL, 96},
      {"Web", &AddressRecord::WEB, 55},
      {"Other 1", &AddressRecord::OTHER1, 35},
      {"Other 2", &AddressRecord::OTHER2, 40},
      {"Notes", &AddressRecord::NOTES, 100},
  }};
  return columns;
}

// The most characters of the notes a cell shows.
constexpr qsizetype kNotesShown = 255;

}  // namespace

// A column outside the table has width 0.
int AddressModel::WidthOf(int column) {
  return column >= 0 && column < kColumnCount ? Columns()[static_cast<std::size_t>(column)].width
                                              : 0;
}

StoreError AddressModel::Change(const std::function<StoreError(AddressBook&)>& change) {
  // The reset brackets the change, so the view never draws from a book halfway through a change;
  // it also clears the selection, which callers then set again.
  beginResetModel();
  StoreError e = change(book_);
  endResetModel();
  return e;
}

const AddressRecord* AddressModel::RecordAt(int row) const {
  const AddressBook::Entry* entry = book_.At(row);
  return entry != nullptr ? &entry->record : nullptr;
}

QString AddressModel::TextAt(int row, int column) const {
  const AddressRecord* record = RecordAt(row);
  // An unreadable row or a column outside the table shows nothing.
  if (record == nullptr || column < 0 || column >= kColumnCount) return {};
  QString text = QString::fromStdString(record->*Columns()[static_cast<std::size_t>(column)].field);
  if (column == kNotes) {
    // One line of a row shows the notes' start; breaks would cut it short.
    text.truncate(kNotesShown);
    for (QChar& c : text) {
      // Line breaks, tabs and other control characters become spaces, so "a\nb" shows as "a b".
      if (c.category() == QChar::Other_Control) c = u' ';
    }
  }
  return text;
}

int AddressModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // The book's count is clamped to the largest `int` a Qt model can report.
  return static_cast<int>(std::min<std::int64_t>(book_.size(), INT_MAX));
}

int AddressModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant AddressModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return TextAt(index.row(), index.column());
    case Qt::ForegroundRole:
      // The link columns are drawn blue and underlined, the same columns `IsLink` names for
      // clicks.
      if (IsLink(index.column())) return QBrush(QColor(0, 0, 0xee));
      return {};
    case Qt::FontRole:
      if (IsLink(index.column())) {
        QFont underlined;
        underlined.setUnderline(true);
        return underlined;
      }
      return {};
    default:
      return {};
  }
}

QVariant AddressModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= kColumnCount) {
    return {};
  }
  return QString::fromLatin1(Columns()[static_cast<std::size_t>(section)].title);
}

}  // namespace messenger
