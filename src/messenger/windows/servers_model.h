#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "transport/service_record.h"

namespace messenger {

// The copies a servers list names, for the Remote Shutdown window: a copy of
// the list as it was when last given, so the list may change under it
// without the view reading a stale row.
class ServersModel final : public QAbstractTableModel {
 public:
  enum Column {
    kDescription = 0,
    kNetName = 1,
    kIpAddress = 2,
    kSpeed = 3,
    kServiceName = 4,
    kColumnCount = 5
  };
  static constexpr int kTextLimit = 80;  // characters shown of each field

  explicit ServersModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  // Takes the list; false, and the rows stay as they are, when it shows
  // the same as before.
  bool Reset(const std::vector<wirelay::ServerRecord>& servers);
  [[nodiscard]] const std::vector<wirelay::ServerRecord>& servers() const { return servers_; }

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                    int role) const override;

 private:
  std::vector<wirelay::ServerRecord> servers_;
};

}  // namespace messenger
