/*
 * Shows the history list's current view as a read-only five-column table, taking each row's
 * message from the list only when a view asks for it. Every change to the list, whether another
 * view, a refresh or a deletion, runs between beginResetModel and endResetModel, so attached views
 * drop their rows and selection and ask again.
 */
#include "messenger/windows/history_model.h"

#include <QDate>
#include <limits>

namespace messenger {

HistoryModel::HistoryModel(HistoryList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {}

template <class Change>
StoreError HistoryModel::Reset(Change change) {
  // The reset ends even when the change fails, so views are never left between begin and end; the
  // list's error is handed back unchanged.
  beginResetModel();
  StoreError e = change();
  endResetModel();
  return e;
}

StoreError HistoryModel::ChooseView(std::size_t view) {
  return Reset([&] { return list_.ChooseView(view); });
}

StoreError HistoryModel::Refresh() {
  return Reset([&] { return list_.Refresh(); });
}

StoreError HistoryModel::Delete(int row) {
  return Reset([&] { return list_.Delete(row); });
}

const MessageRecord* HistoryModel::Message(int row) const { return list_.At(row); }

int HistoryModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // A view holds at most an int's worth of rows.
  return static_cast<int>(std::min<std::int64_t>(list_.size(), std::numeric_limits<int>::max()));
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::TextAlignmentRole) {
    // Date and time are right-aligned so their digits line up; the other columns are left-aligned.
    const bool right = index.column() == kDate || index.column() == kTime;
    return QVariant::fromValue((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) return {};
  const MessageRecord* m = Message(index.row());
  // A message that could not be read shows as an empty row.
  if (m == nullptr) return {};
  switch (index.column()) {
    case kTo:
      return QString::fromStdString(m->TOFIELD);
    case kFrom:
      return QString::fromStdString(m->FROMFIELD);
    case kDate:
      // A date CalendarDate cannot read leaves the cell empty; a good one is written in the short
      // form of the system locale caught when the model was made.
      if (const auto date = CalendarDate(m->SENTDATE)) {
        // Month and day convert only to unsigned, hence the double cast to int.
        return locale_.toString(QDate(static_cast<int>(date->year()),
                                      static_cast<int>(static_cast<unsigned>(date->month())),
                                      static_cast<int>(static_cast<unsigned>(date->day()))),
                                QLocale::ShortFormat);
      }
      return {};
    case kTime:
      return QString::fromStdString(HoursMinutes(m->SENTTIME));
    case kText:
      return QString::fromStdString(ListText(m->TEXT));
    default:
      return {};
  }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::TextAlignmentRole) {  // each title over its column's texts
    const bool right = section == kDate || section == kTime;
    return QVariant::fromValue((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case kTo:
      return QStringLiteral("To");
    case kFrom:
      return QStringLiteral("From Field");
    case kDate:
      return QStringLiteral("Date");
    case kTime:
      return QStringLiteral("Time");
    case kText:
      return QStringLiteral("Text");
    default:
      return {};
  }
}

}  // namespace messenger
