/*
 * Drives a running app over a loopback TCP socket: a command goes out as one line of JSON and the
 * next line read back is its answer. The commands are thin wrappers that build a request and hand
 * it to call(), which adds the token and id and blocks until the reply or the time limit. The
 * waiting methods repeat such a command through waitUntil(). connectTo() has to succeed first; on
 * an unconnected socket call() gives back "no reply" without waiting.
 */
#include "automation_client.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QThread>

namespace tavro::fakes {

// Blocks until the connection stands, so call() can be used right after a true result without an
// event loop running.
bool AutomationClient::connectTo(quint16 port, int timeoutMs) {
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    return m_socket.waitForConnected(timeoutMs);
}

// The request is taken by value because the token and id are added to it. Failures come back as an
// object with ok false, so callers need no separate error path.
QJsonObject AutomationClient::call(QJsonObject request, int timeoutMs) {
    const int id = m_nextId++;
    request.insert(QStringLiteral("token"), QString::fromUtf8(m_token));
    request.insert(QStringLiteral("id"), id);
    // Compact JSON holds no line breaks, so the newline added here is the one that ends the
    // request.
    m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    m_socket.flush();
    QDeadlineTimer deadline(timeoutMs);
    // A long reply can arrive in several pieces; reading starts when its closing newline is there.
    while (!m_socket.canReadLine()) {
        if (deadline.hasExpired() || m_socket.state() != QAbstractSocket::ConnectedState)
            return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("no reply")}};
        // Waits in slices of at most 200 ms so that a lost connection is noticed soon: with 10000
        // ms left it waits 200, with 50 left 50, and with 0 left 1.
        m_socket.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(200, deadline.remainingTime()))));
    }
    // Broken JSON parses to a null document, which is no object and so ends up as "bad reply".
    const QJsonDocument doc = QJsonDocument::fromJson(m_socket.readLine());
    return doc.isObject() ? doc.object()
                          : QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("bad reply")}};
}

QJsonArray AutomationClient::list() {
    return call({{QStringLiteral("cmd"), QStringLiteral("list")}}).value(QStringLiteral("items")).toArray();
}

QHash<QString, QRectF> AutomationClient::rects() {
    QHash<QString, QRectF> out;
    for (const QJsonValue &v : list()) {
        const QJsonObject o = v.toObject();
        const QString name = o.value(QStringLiteral("objectName")).toString();
        // An unnamed item could not be looked up by the caller, and a repeated name keeps its
        // first rectangle.
        if (name.isEmpty() || out.contains(name)) continue;
        out.insert(name, QRectF(o.value(QStringLiteral("x")).toDouble(), o.value(QStringLiteral("y")).toDouble(),
                                o.value(QStringLiteral("width")).toDouble(), o.value(QStringLiteral("height")).toDouble()));
    }
    return out;
}

QString AutomationClient::text(const QString &objectName) {
    const QJsonObject r = call({{QStringLiteral("cmd"), QStringLiteral("get")}, {QStringLiteral("name"), objectName}});
    return r.value(QStringLiteral("value")).toString();
}

bool AutomationClient::visible(const QString &objectName) {
    const QJsonObject r = call({{QStringLiteral("cmd"), QStringLiteral("get")}, {QStringLiteral("name"), objectName},
                                {QStringLiteral("property"), QStringLiteral("visible")}});
    // A failed call counts as not visible, so waitGone() also returns true when a call gets no
    // reply.
    return r.value(QStringLiteral("ok")).toBool() && r.value(QStringLiteral("value")).toBool();
}

bool AutomationClient::click(const QString &objectName) {
    return call({{QStringLiteral("cmd"), QStringLiteral("click")}, {QStringLiteral("name"), objectName}})
        .value(QStringLiteral("ok")).toBool();
}

bool AutomationClient::reveal(const QString &objectName) {
    return call({{QStringLiteral("cmd"), QStringLiteral("reveal")}, {QStringLiteral("name"), objectName}})
        .value(QStringLiteral("ok")).toBool();
}

bool AutomationClient::waitVisible(const QString &objectName, int timeoutMs) {
    return waitUntil([&] { return visible(objectName); }, timeoutMs);
}

bool AutomationClient::waitGone(const QString &objectName, int timeoutMs) {
    return waitUntil([&] { return !visible(objectName); }, timeoutMs);
}

bool AutomationClient::waitText(const QString &objectName, const QString &text, int timeoutMs) {
    return waitUntil([&] { return this->text(objectName) == text; }, timeoutMs);
}

bool AutomationClient::waitText(const QString &objectName, const std::function<bool(const QString &)> &accept, int timeoutMs) {
    return waitUntil([&] { return accept(text(objectName)); }, timeoutMs);
}

bool AutomationClient::press(const QString &objectName) {
    // A list still laying out (a section above just loaded) can move the item between the scroll
    // and the tap; a tap that found nothing to press did nothing, so it is tried again.
    return waitUntil(
        [&] {
            reveal(objectName); // an item outside any list has nothing to scroll: the tap decides
            return click(objectName);
        },
        3000, 100);
}

QVariant AutomationClient::property(const QString &objectName, const QString &property) {
    return call({{QStringLiteral("cmd"), QStringLiteral("get")}, {QStringLiteral("name"), objectName}, {QStringLiteral("property"), property}})
        .value(QStringLiteral("value"))
        .toVariant();
}

bool AutomationClient::type(const QString &objectName, const QString &text) {
    return call({{QStringLiteral("cmd"), QStringLiteral("type")}, {QStringLiteral("name"), objectName}, {QStringLiteral("text"), text}})
        .value(QStringLiteral("ok")).toBool();
}

bool AutomationClient::key(const QString &keyName, const QString &objectName) {
    QJsonObject r{{QStringLiteral("cmd"), QStringLiteral("key")}, {QStringLiteral("key"), keyName}};
    // Without an item name the request carries no "name" at all, rather than an empty one.
    if (!objectName.isEmpty())
        r.insert(QStringLiteral("name"), objectName);
    return call(r).value(QStringLiteral("ok")).toBool();
}

bool AutomationClient::screenshot(const QString &pngPath) {
    return call({{QStringLiteral("cmd"), QStringLiteral("screenshot")}, {QStringLiteral("path"), pngPath}})
        .value(QStringLiteral("ok")).toBool();
}

QJsonObject AutomationClient::status() { return call({{QStringLiteral("cmd"), QStringLiteral("status")}}); }

// The limit is tested between checks and does not interrupt one: a predicate that waits for a
// reply can run past it.
bool AutomationClient::waitUntil(const std::function<bool()> &predicate, int timeoutMs, int stepMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (predicate())
            return true;
        // Handles pending events first, then sleeps, so that timers and sockets in this process
        // keep working while the loop does not spin.
        QCoreApplication::processEvents(QEventLoop::AllEvents, stepMs);
        QThread::msleep(stepMs);
    }
    // One last check catches a change during the final sleep, and gives a zero timeout its single
    // try.
    return predicate();
}

} // namespace tavro::fakes
