#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "messenger/people_list.h"

namespace messenger {

// The people list's rows, for the To list and the Edit To List window: a copy of the people list as
// it was when last given, so the list may change under it without the view reading a stale row. Row
// i is entry i of the people list at that time.
class PeopleModel final : public QAbstractTableModel {
 public:
  enum Column { kName = 0, kNetName = 1, kOnline = 2, kColumnCount = 3 };

  explicit PeopleModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  void Reset(const std::vector<Person>& people);
  [[nodiscard]] const std::vector<Person>& people() const { return people_; }

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                    int role) const override;

 private:
  std::vector<Person> people_;
};

}  // namespace messenger
