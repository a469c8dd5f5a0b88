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
  const QString file = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  const QFileInfo own(QDir::current(), file);
  if (own.isFile()) return own.absoluteFilePath();
  return QStringLiteral(":/bureau-telegraph/") + file;
}

QUrl DataFolderOrBuiltInUrl(std::string_view name) {
  const QString file = DataFolderOrBuiltIn(name);
  if (file.startsWith(u':')) return QUrl(QStringLiteral("qrc") + file);
  return QUrl::fromLocalFile(file);
}

}  // namespace messenger
