/*
 * Wraps a system tray icon. Clicks are mapped to Left or Right and passed, on a later turn of the
 * event loop, to the callback set by OnClick.
 */
#include "messenger/windows/tray_icon.h"

#include <QSystemTrayIcon>
#include <QTimer>

namespace messenger {

SystemTrayIcon::SystemTrayIcon() : icon_(std::make_unique<QSystemTrayIcon>()) {
  QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                   [this](QSystemTrayIcon::ActivationReason why) {
                     // Only single clicks and context requests are reported; double clicks and
                     // middle clicks are dropped.
                     if (why != QSystemTrayIcon::Trigger && why != QSystemTrayIcon::Context) return;
                     const Button button =
                         why == QSystemTrayIcon::Trigger ? Button::Left : Button::Right;
                     // Reported from the icon's own mouse handling, which a menu
                     // waiting for the user must not run inside of.
                     QTimer::singleShot(0, icon_.get(), [this, button] {
                       // clicked_ is empty until OnClick is called; clicks before then are
                       // dropped.
                       if (clicked_) clicked_(button);
                     });
                   });
}

SystemTrayIcon::~SystemTrayIcon() = default;

bool SystemTrayIcon::Available() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void SystemTrayIcon::OnClick(Clicked clicked) { clicked_ = std::move(clicked); }

void SystemTrayIcon::Show(const QIcon& icon, const QString& tip) {
  icon_->setIcon(icon);
  icon_->setToolTip(tip);
  icon_->show();
}

void SystemTrayIcon::Remove() { icon_->hide(); }

// PopupMenu::Choose treats an invalid rectangle as an unknown place.
QRect SystemTrayIcon::Area() const { return icon_->geometry(); }

}  // namespace messenger
