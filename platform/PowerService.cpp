#include "platform/PowerService.h"

#include <QDBusConnection>
#include <QDBusMessage>

bool LogindPowerService::Call(const char* method) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QString::fromLatin1(method));
    // Not interactive: no password question pops up on a student's screen.
    call << false;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool LogindPowerService::Reboot() {
    return Call("Reboot");
}

bool LogindPowerService::PowerOff() {
    return Call("PowerOff");
}
