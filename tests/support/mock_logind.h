#pragma once
// A private "system bus" (dbus-daemon on a socket of the test's own) with logind mocked on it by
// python3-dbusmock, so that a test can send PrepareForSleep as the machine's logind would. Clients
// find the bus through DBUS_SYSTEM_BUS_ADDRESS (address()).
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace tavro::test {

class MockLogind {
public:
    explicit MockLogind(const QString &dir) : m_socket(dir + QStringLiteral("/system_bus_socket")) {}
    ~MockLogind() {
        for (QProcess *p : {&m_logind, &m_bus}) {
            p->kill();
            p->waitForFinished();
        }
        if (m_connected)
            QDBusConnection::disconnectFromBus(kName);
    }

    QString address() const { return QStringLiteral("unix:path=") + m_socket; }

    // Starts the bus and the mocked logind; false when either does not come up.
    bool start() {
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                                    QStringLiteral("--address=") + address()});
        if (!m_bus.waitForStarted() || !QTest::qWaitFor([&] { return QFile::exists(m_socket); }, 5000))
            return false;
        // The distribution's Python, which holds python3-dbusmock (not one a version manager put first).
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address());
        m_logind.setProcessEnvironment(env);
        m_logind.start(python, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"), QStringLiteral("--template"),
                                QStringLiteral("logind")});
        if (!m_logind.waitForStarted())
            return false;
        m_connected = true;
        return QTest::qWaitFor([&] { return bus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")).value(); }, 10000);
    }

    // logind's announcement: true before the machine sleeps, false after it woke up.
    bool prepareForSleep(bool goingToSleep) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                                           QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
        call << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PrepareForSleep") << QStringLiteral("b")
             << QVariant::fromValue(QVariantList{QVariant::fromValue(QDBusVariant(goingToSleep))});
        return bus().call(call).type() == QDBusMessage::ReplyMessage;
    }

private:
    static constexpr const char *kName = "tavro-test-mock-logind";
    QDBusConnection bus() { return QDBusConnection::connectToBus(address(), QString::fromLatin1(kName)); }

    QString m_socket;
    QProcess m_bus;
    QProcess m_logind;
    bool m_connected = false;
};

} // namespace tavro::test
