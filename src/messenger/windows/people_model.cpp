/*
 * Holds a copy of the people list and serves it to Qt views as a three-column table. Reset
 * replaces the copy between the begin and end reset calls, and data and headerData turn each
 * Person and column into text.
 */
#include "messenger/windows/people_model.h"

namespace messenger {

void PeopleModel::Reset(const std::vector<Person>& people) {
  beginResetModel();
  // Copied between the two calls, so attached views drop their rows before the vector changes.
  people_ = people;
  endResetModel();
}

int PeopleModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(people_.size());
}

int PeopleModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant PeopleModel::data(const QModelIndex& index, int role) const {
  // A row past the copy's end gives an empty value.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Person& person = people_[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) {
    if (index.column() == kName) return QString::fromStdString(person.NAME);
    if (index.column() == kNetName) return QString::fromStdString(person.NETNAME);
    if (index.column() == kOnline)
      return person.ONLINE ? QStringLiteral("yes") : QStringLiteral("no");
  }
  if (role == Qt::TextAlignmentRole && index.column() == kOnline) {
    // Only the Online column is centred; the other columns keep the view's default alignment.
    return QVariant::fromValue(Qt::AlignCenter);
  }
  return {};
}

QVariant PeopleModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == kName) return QStringLiteral("Name");
  if (section == kNetName) return QStringLiteral("NetName");
  if (section == kOnline) return QStringLiteral("Online");
  return {};
}

}  // namespace messenger
