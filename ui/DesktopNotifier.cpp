#include "ui/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QVariantMap>

namespace df::ui {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// The notification protocol shows the body as markup on many desktops: text from a drive is escaped.
QString Escaped(const QString& s) { return s.toHtmlEscaped(); }

}  // namespace

DesktopNotifier::DesktopNotifier(int timeoutMs) : DesktopNotifier(QDBusConnection::sessionBus(), timeoutMs) {}

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, int timeoutMs) : bus_(bus), timeoutMs_(timeoutMs) {}

bool DesktopNotifier::Notify(const QString& title, const QString& drive, const QString& reason) const {
  QDBusConnection bus = bus_;
  if (!bus.isConnected() || !bus.interface()) return false;
  // A service that is neither running nor startable by the bus would only time out.
  const QStringList activatable = bus.interface()->activatableServiceNames().value();
  if (!bus.interface()->isServiceRegistered(QString::fromLatin1(kService)).value() &&
      !activatable.contains(QString::fromLatin1(kService)))
    return false;
  QDBusInterface service(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kService),
                         bus);
  service.setTimeout(timeoutMs_);
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(2));  // critical
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("diskfacts"));
  hints.insert(QStringLiteral("category"), QStringLiteral("device"));
  const QDBusReply<uint> reply =
      service.call(QStringLiteral("Notify"), QStringLiteral("DiskFacts"), 0u, QStringLiteral("drive-harddisk"),
                   title + QStringLiteral(": ") + drive, Escaped(reason), QStringList(), hints, -1);
  return reply.isValid();
}

}  // namespace df::ui
