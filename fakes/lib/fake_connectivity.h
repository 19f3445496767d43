#pragma once
// The connectivity-check endpoint on loopback HTTP (GET /generate_204) with the answers a network
// may give: the open Internet's 204, a 200 without a body, a captive portal's page or redirect,
// or nothing at all.
#include "mini_http.h"
#include <QObject>
#include <QString>

namespace tavro::fakes {

class FakeConnectivity : public QObject {
    Q_OBJECT
public:
    enum class Mode { noContent, emptyOk, page, redirect, hang };

    explicit FakeConnectivity(QObject *parent = nullptr);
    bool start(quint16 port = 0);
    quint16 port() const { return m_http.port(); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/generate_204").arg(port()); }

    void setMode(Mode mode) { m_mode = mode; }
    void setDelayMs(int ms) { m_delayMs = ms; }
    int requests() const { return m_requests; }
    static Mode modeFromName(const QString &name, bool *ok = nullptr);

private:
    MiniHttpServer m_http;
    Mode m_mode = Mode::noContent;
    int m_delayMs = 0;
    int m_requests = 0;
};

} // namespace tavro::fakes
