/*
 * Serves a copy of a list of server records to a Qt view as a five-column table. Reset compares
 * the new list with the held copy field by field. It resets the model only when the two differ,
 * and tells the caller whether it did. data cuts each text field to kTextLimit characters and
 * shows Speed as a number.
 */
#include "messenger/windows/servers_model.h"

#include <algorithm>
#include <string>

namespace messenger {
namespace {

bool SameRow(const wirelay::ServerRecord& a, const wirelay::ServerRecord& b) {
  // Compares all five shown fields; a difference in any one of them makes Reset redraw.
  return a.DESCRIPTION == b.DESCRIPTION && a.NETNAME == b.NETNAME && a.IPSTR == b.IPSTR &&
         a.SPEED == b.SPEED && a.SERVICENAME == b.SERVICENAME;
}

QVariant Field(const std::string& text) {
  // The bytes are read as UTF-8; a 120-character description shows as its first 80 characters.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
      .left(ServersModel::kTextLimit);
}

}  // namespace

bool ServersModel::Reset(const std::vector<wirelay::ServerRecord>& servers) {
  // The four-iterator form also compares lengths: a list with one more record differs, and two
  // empty lists count as equal.
  if (std::equal(servers.begin(), servers.end(), servers_.begin(), servers_.end(), SameRow)) {
    return false;
  }
  beginResetModel();
  servers_ = servers;
  endResetModel();
  return true;
}

int ServersModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(servers_.size());
}

int ServersModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant ServersModel::data(const QModelIndex& index, int role) const {
  // Only display text is given; every other role gets an empty value.
  if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) return {};
  const wirelay::ServerRecord& server = servers_[static_cast<std::size_t>(index.row())];
  switch (index.column()) {
    case kDescription:
      return Field(server.DESCRIPTION);
    case kNetName:
      return Field(server.NETNAME);
    case kIpAddress:
      return Field(server.IPSTR);
    case kSpeed:
      return QString::number(server.SPEED);
    case kServiceName:
      return Field(server.SERVICENAME);
    default:
      return {};
  }
}

QVariant ServersModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static constexpr const char* kTitles[kColumnCount] = {"Description", "NetName", "IP Address",
                                                        "Speed", "Service Name"};
  // Checked before indexing kTitles, whose five entries follow the Column order.
  if (section < 0 || section >= kColumnCount) return {};
  return QString::fromLatin1(kTitles[section]);
}

}  // namespace messenger
