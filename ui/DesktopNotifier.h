// Alerts as desktop notifications: org.freedesktop.Notifications on the session bus, when a
// notification service is there. The caller falls back to the tray icon's message when it is not.
#pragma once
#include <QDBusConnection>
#include <QString>

namespace df::ui {

class DesktopNotifier {
 public:
  // On the session bus; a call waits for the service up to `timeoutMs` milliseconds.
  explicit DesktopNotifier(int timeoutMs = 3000);
  // On the bus `bus` (tests give a private one).
  DesktopNotifier(const QDBusConnection& bus, int timeoutMs);
  // Sends one notification: the drive in the summary, the reason as the body. True when the service
  // took it; false when there is no session bus or no notification service, or it refused.
  bool Notify(const QString& title, const QString& drive, const QString& reason) const;

 private:
  QDBusConnection bus_;
  int timeoutMs_;
};

}  // namespace df::ui
