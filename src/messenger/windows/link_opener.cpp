/*
 * Passes each address to the desktop's handler through QDesktopServices::openUrl and turns a
 * refusal into a readable reason; DesktopLinkOpener builds this real opener.
 */
#include "messenger/windows/link_opener.h"

#include <QDesktopServices>

namespace messenger {
namespace {

class Desktop final : public LinkOpener {
 public:
  QString Open(const QUrl& url) override {
    if (QDesktopServices::openUrl(url)) return {};
    return QStringLiteral("No program on this desktop opens %1").arg(url.toString());
  }
};

}  // namespace

std::unique_ptr<LinkOpener> DesktopLinkOpener() { return std::make_unique<Desktop>(); }

}  // namespace messenger
