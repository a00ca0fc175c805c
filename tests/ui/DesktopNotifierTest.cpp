// Desktop notifications: an alert reaches org.freedesktop.Notifications on the session bus with the
// drive and the reason; without a notification service the notifier says so (the tray message follows).
// The QApplication comes from the environment of this test program (MainWindowTest.cpp); the tests use a
// private bus of their own, never the session's.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QProcess>
#include <QThread>
#include <QVariantMap>

#include "ui/DesktopNotifier.h"

namespace df::ui {
namespace {

// A notification service that keeps what it was sent; it answers from a thread of its own, so the
// notifier's blocking call in the test's thread gets its answer.
class FakeNotifications : public QDBusVirtualObject {
 public:
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("Notify")) return false;
    {
      QMutexLocker lock(&mu);
      calls.push_back(message.arguments());
    }
    connection.send(message.createReply(QVariant::fromValue<uint>(7)));
    return true;
  }
  QString introspect(const QString&) const override { return {}; }
  QMutex mu;
  std::vector<QList<QVariant>> calls;
};

struct PrivateBus {
  QProcess daemon;
  QString address;
  bool Start() {
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000)) return false;
    address = QString::fromLatin1(daemon.readLine()).trimmed();
    return !address.isEmpty();
  }
  ~PrivateBus() {
    daemon.kill();
    daemon.waitForFinished(3000);
  }
};

TEST(DesktopNotifier, SendsTheDriveAndTheReasonToTheNotificationService) {
  PrivateBus bus;
  if (!bus.Start()) GTEST_SKIP() << "no dbus-daemon (package dbus)";
  QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("notifier-client"));
  ASSERT_TRUE(client.isConnected());

  QThread serviceThread;
  FakeNotifications service;
  service.moveToThread(&serviceThread);
  serviceThread.start();
  QDBusConnection conn = QDBusConnection::connectToBus(bus.address, QStringLiteral("fake-notifications"));
  ASSERT_TRUE(conn.isConnected());
  ASSERT_TRUE(conn.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &service));
  ASSERT_TRUE(conn.registerService(QStringLiteral("org.freedesktop.Notifications")));

  const bool sent = DesktopNotifier(client, 5000).Notify(QStringLiteral("DiskFacts - CAUTION!"), QStringLiteral("WDC <WD10>"),
                                                 QStringLiteral("Temperature of Drive WDC <WD10> is 61 °C!"));
  EXPECT_TRUE(sent);
  {
    QMutexLocker lock(&service.mu);
    ASSERT_EQ(service.calls.size(), 1u);
    const auto& a = service.calls[0];
    ASSERT_EQ(a.size(), 8);
    EXPECT_EQ(a[0].toString(), QStringLiteral("DiskFacts"));
    EXPECT_EQ(a[3].toString(), QStringLiteral("DiskFacts - CAUTION!: WDC <WD10>")) << "the summary names the drive";
    // The body may be shown as markup: the drive's text arrives escaped.
    EXPECT_EQ(a[4].toString(), QStringLiteral("Temperature of Drive WDC &lt;WD10&gt; is 61 °C!"));
  }
  conn.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
  conn.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
  QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
  serviceThread.quit();
  serviceThread.wait();

  // The service is gone: the notifier says so at once and the caller shows the tray message instead.
  EXPECT_FALSE(DesktopNotifier(client, 5000).Notify(QStringLiteral("DiskFacts - CAUTION!"), QStringLiteral("drive"),
                                                    QStringLiteral("reason")));
  QDBusConnection::disconnectFromBus(QStringLiteral("notifier-client"));
}

TEST(DesktopNotifier, WithoutABusNothingIsSent) {
  QDBusConnection none =
      QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/diskfacts-bus"), QStringLiteral("no-bus"));
  EXPECT_FALSE(none.isConnected());
  EXPECT_FALSE(DesktopNotifier(none, 1000).Notify(QStringLiteral("t"), QStringLiteral("drive"), QStringLiteral("reason")));
  QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

}  // namespace
}  // namespace df::ui
