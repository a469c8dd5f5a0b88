/*
 * Sends plain-text notes to the desktop's notification service as a Notify call on the given
 * message bus, without waiting for an answer, and escapes the body first because the service may
 * read markup there.
 */
#include "messenger/windows/desktop_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

#include "messenger/program_constants.h"

namespace messenger {

QString NotificationBody(const QString& plain) {
  QString body = plain;
  // The ampersand is replaced first, since doing it after < and > would turn their new entities
  // into &amp;lt; and &amp;gt;; "a<b" becomes "a&lt;b".
  body.replace(u'&', QStringLiteral("&amp;"));
  body.replace(u'<', QStringLiteral("&lt;"));
  body.replace(u'>', QStringLiteral("&gt;"));
  return body;
}

DesktopNotifications::DesktopNotifications(QDBusConnection bus) : bus_(std::move(bus)) {}

void DesktopNotifications::Notify(const QString& summary, const QString& body) {
  if (!bus_.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"),
      QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  const QVariantMap hints = {
      {QStringLiteral("category"), QStringLiteral("im.received")},
      // The program plays its own alert.
      {QStringLiteral("suppress-sound"), true},
  };
  // In Notify's order: caption as application name, 0 to replace no note, no icon, summary,
  // escaped body, no actions, hints, and -1 for the server's timeout.
  call << QString::fromUtf8(kCaption.data(), static_cast<qsizetype>(kCaption.size())) << quint32{0}
       << QString() << summary << NotificationBody(body) << QStringList() << hints << qint32{-1};
  // Nobody waits for the answer: a missing service answers with an error
  // that changes nothing.
  bus_.asyncCall(call);
}

}  // namespace messenger
