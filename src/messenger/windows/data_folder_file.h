#pragma once

#include <QString>
#include <QUrl>
#include <string_view>

namespace messenger {

// The icons and the sound are taken from the data folder (the current
// directory) when a file of that name is there, so an office can put in its
// own; otherwise the built-in one of that name is used.
QString DataFolderOrBuiltIn(std::string_view name);
// The same, as a URL a media player takes.
QUrl DataFolderOrBuiltInUrl(std::string_view name);

}  // namespace messenger
