#pragma once

#include <QString>
#include <QUrl>
#include <memory>

namespace messenger {

// Hands a mail or web address to the desktop's own program for it; tests
// put a fake in its place.
class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  // Empty when the desktop took the address; otherwise the reason it did not.
  virtual QString Open(const QUrl& url) = 0;
};

std::unique_ptr<LinkOpener> DesktopLinkOpener();

}  // namespace messenger
