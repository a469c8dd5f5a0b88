#pragma once

#include <QAbstractTableModel>
#include <QLocale>

#include "messenger/history_list.h"

namespace messenger {

// The history list's rows for a table view. Rows are read from the file
// only when the view asks for them, a page at a time.
class HistoryModel final : public QAbstractTableModel {
 public:
  enum Column { kTo = 0, kFrom, kDate, kTime, kText, kColumnCount };

  HistoryModel(HistoryList& list, QObject* parent = nullptr);

  // Each reads the file again and starts the rows afresh.
  StoreError ChooseView(std::size_t view);
  StoreError Refresh();
  StoreError Delete(int row);

  // The message of `row`; null when it could not be read.
  [[nodiscard]] const MessageRecord* Message(int row) const;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                    int role) const override;

 private:
  template <class Change>
  StoreError Reset(Change change);

  HistoryList& list_;
  QLocale locale_ = QLocale::system();
};

}  // namespace messenger
