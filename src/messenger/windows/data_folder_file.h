#pragma once

#include <QIcon>
#include <QString>
#include <QUrl>
#include <string_view>

namespace messenger {

// The icons and the sound are taken from the data folder (the current
// directory) when a file of that name is there, so an office can put in its
// own; otherwise the built-in one is used. The built-in icons are drawn as
// SVG so they stay sharp at every size: "Send.ico" stands for "Send.svg".
QString DataFolderOrBuiltIn(std::string_view name);
// The same, as a URL a media player takes.
QUrl DataFolderOrBuiltInUrl(std::string_view name);
// The same, as an icon.
QIcon DataFolderOrBuiltInIcon(std::string_view name);

}  // namespace messenger
