#pragma once

#include <QDBusConnection>
#include <QString>

namespace messenger {

// A short note the desktop shows for a while, outside the program's windows.
class Notifier {
 public:
  virtual ~Notifier() = default;
  // Both texts are plain text.
  virtual void Notify(const QString& summary, const QString& body) = 0;
};

// A notification's body may hold markup: plain text keeps its &, < and > as
// entities there.
QString NotificationBody(const QString& plain);

// The desktop's notification service on a message bus. Where the bus or the
// service is missing the note is dropped without a word: the window and its
// sound tell the user anyway.
class DesktopNotifications final : public Notifier {
 public:
  explicit DesktopNotifications(QDBusConnection bus);
  void Notify(const QString& summary, const QString& body) override;

 private:
  QDBusConnection bus_;
};

}  // namespace messenger
