#include "messenger/windows/data_folder_file.h"

#include <QDir>
#include <QFileInfo>

// The resources live in a static library: nothing refers to them by symbol,
// so they are registered by hand before the first look-up.
static void RegisterBuiltInFiles() { Q_INIT_RESOURCE(windows); }

namespace messenger {

QString DataFolderOrBuiltIn(std::string_view name) {
  static const bool registered = (RegisterBuiltInFiles(), true);
  (void)registered;
  QString file = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  const QFileInfo own(QDir::current(), file);
  if (own.isFile()) return own.absoluteFilePath();
  if (file.endsWith(QStringLiteral(".ico"), Qt::CaseInsensitive)) {
    file.replace(file.size() - 4, 4, QStringLiteral(".svg"));
  }
  return QStringLiteral(":/bureau-telegraph/") + file;
}

QUrl DataFolderOrBuiltInUrl(std::string_view name) {
  const QString file = DataFolderOrBuiltIn(name);
  if (file.startsWith(u':')) return QUrl(QStringLiteral("qrc") + file);
  return QUrl::fromLocalFile(file);
}

QIcon DataFolderOrBuiltInIcon(std::string_view name) { return QIcon(DataFolderOrBuiltIn(name)); }

}  // namespace messenger
