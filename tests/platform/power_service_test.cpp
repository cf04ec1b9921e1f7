// Restart and shut down go to logind on the system bus, not interactive. The test's system bus
// is a private dbus-daemon with a stand-in for logind that records what it was asked; the real
// bus is never touched.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QThread>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/PowerService.h"

namespace {

class FakeLogind : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String("org.freedesktop.login1.Manager")) return false;
        calls.push_back(message.member().toStdString());
        interactive.push_back(!message.arguments().isEmpty() && message.arguments()[0].toBool());
        connection.send(message.createReply());
        return true;
    }
    std::vector<std::string> calls;
    std::vector<bool> interactive;
};

TEST(PowerService, RebootAndPowerOffAskLogindNotInteractively) {
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(5000)) GTEST_SKIP() << "dbus-daemon cannot be started";
    ASSERT_TRUE(daemon.waitForReadyRead(10000));
    const QByteArray address = daemon.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty());
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.constData(), 1);
    {
        QDBusConnection fake = QDBusConnection::connectToBus(QString::fromLatin1(address),
                                                             QStringLiteral("fake-logind"));
        ASSERT_TRUE(fake.isConnected());
        // The stand-in answers on a thread of its own while the call waits for the reply.
        QThread thread;
        FakeLogind logind;
        logind.moveToThread(&thread);
        thread.start();
        ASSERT_TRUE(fake.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &logind));
        ASSERT_TRUE(fake.registerService(QStringLiteral("org.freedesktop.login1")));

        LogindPowerService power;
        EXPECT_TRUE(power.Reboot());
        EXPECT_TRUE(power.PowerOff());
        fake.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        thread.quit();
        thread.wait();
        EXPECT_EQ(logind.calls, (std::vector<std::string>{"Reboot", "PowerOff"}));
        EXPECT_EQ(logind.interactive, (std::vector<bool>{false, false}));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
    daemon.terminate();
    daemon.waitForFinished(5000);
}

}  // namespace
