#pragma once
// A small client of the app's automation channel for end-to-end tests: one JSON request per line,
// one JSON reply per line, each request carrying the token.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRectF>
#include <QString>
#include <QTcpSocket>
#include <functional>

namespace tavro::fakes {

class AutomationClient {
public:
    AutomationClient(QByteArray token) : m_token(std::move(token)) {}

    bool connectTo(quint16 port, int timeoutMs = 5000);
    // Sends one request (token and id added) and waits for its reply; {"ok":false,...} on failure.
    QJsonObject call(QJsonObject request, int timeoutMs = 10000);

    QJsonArray list();
    // Window rectangles of the visible items by name (the first of each name), from one listing.
    QHash<QString, QRectF> rects();
    // The visible item's text ("" when absent).
    QString text(const QString &objectName);
    bool visible(const QString &objectName);
    bool click(const QString &objectName);
    // Scrolls the lists around the item until it is in view.
    bool reveal(const QString &objectName);
    bool type(const QString &objectName, const QString &text);
    bool key(const QString &keyName, const QString &objectName = {});
    bool screenshot(const QString &pngPath);
    QJsonObject status();

    // Polls until the predicate holds (true) or the time is up (false), keeping the event loop alive.
    static bool waitUntil(const std::function<bool()> &predicate, int timeoutMs = 15000, int stepMs = 100);

    // The flows' polling forms of the reads above.
    bool waitVisible(const QString &objectName, int timeoutMs = 15000);
    bool waitGone(const QString &objectName, int timeoutMs = 15000);
    bool waitText(const QString &objectName, const QString &text, int timeoutMs = 15000);
    bool waitText(const QString &objectName, const std::function<bool(const QString &)> &accept, int timeoutMs = 15000);
    // Scrolls the item into view and taps it, again for up to 3 s while there is nothing to tap.
    bool press(const QString &objectName);
    // A property of the named item (invalid when absent).
    QVariant property(const QString &objectName, const QString &property);

private:
    QByteArray m_token;
    QTcpSocket m_socket;
    int m_nextId = 1;
};

} // namespace tavro::fakes
