#pragma once

#include <QAbstractTableModel>
#include <functional>

#include "messenger/address_book.h"

namespace messenger {

// The address book's rows for its list: as many rows as the order holds, each
// read from the file only when the view draws it.
class AddressModel final : public QAbstractTableModel {
 public:
  enum Column {
    kFirstName,
    kLastName,
    kCompany,
    kTel,
    kTelHome,
    kCell,
    kFax,
    kEmail,
    kWeb,
    kOther1,
    kOther2,
    kNotes,
    kColumnCount
  };
  // Each column's width in quarters of an average letter.
  static int WidthOf(int column);
  // The Email and Web columns hold links.
  static bool IsLink(int column) { return column == kEmail || column == kWeb; }

  explicit AddressModel(AddressBook& book, QObject* parent = nullptr)
      : QAbstractTableModel(parent), book_(book) {}

  // Runs `change`, which may write and reload the book, and then redraws every row.
  StoreError Change(const std::function<StoreError(AddressBook&)>& change);
  // The contact of a row; null when it cannot be read.
  const AddressRecord* RecordAt(int row) const;
  // The text a cell shows.
  QString TextAt(int row, int column) const;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                    int role) const override;

 private:
  AddressBook& book_;
};

}  // namespace messenger
