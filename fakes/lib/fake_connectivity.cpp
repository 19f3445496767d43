/*
 * Answers each HTTP request with one canned reply chosen by the current mode, to imitate what a
 * network does to a connectivity check. The handler ignores the request's path and method, and
 * reads mode and delay when the request arrives, so a test can change either between two requests
 * without restarting the server.
 */
#include "fake_connectivity.h"
#include "named_modes.h"

namespace tavro::fakes {

FakeConnectivity::FakeConnectivity(QObject *parent)
    : QObject(parent), m_http([this](const HttpRequest &) {
          ++m_requests;
          HttpResponse r;
          r.delayMs = m_delayMs;
          r.contentType = "text/html; charset=utf-8";
          switch (m_mode) {
          case Mode::noContent: r.status = 204; break;
          case Mode::emptyOk: r.status = 200; break;
          case Mode::page:
              r.status = 200;
              r.body = "<html><body><form action=\"/login\">请登录以使用酒店 WiFi</form></body></html>";
              break;
          case Mode::redirect:
              r.status = 302;
              // A loopback target, so a client that follows the redirect stays on this machine.
              r.headers.append(qMakePair(QByteArray("Location"), QByteArray("http://127.0.0.1:1/portal")));
              break;
          // Counted in m_requests like the others, although the client gets no answer.
          case Mode::hang: r.action = HttpResponse::Action::hang; break;
          }
          return r;
      }) {}

bool FakeConnectivity::start(quint16 port) { return m_http.listen(port); }

FakeConnectivity::Mode FakeConnectivity::modeFromName(const QString &name, bool *ok) {
    static const QList<QPair<QString, Mode>> names{{QStringLiteral("204"), Mode::noContent},
                                                   {QStringLiteral("200-empty"), Mode::emptyOk},
                                                   {QStringLiteral("200-page"), Mode::page},
                                                   {QStringLiteral("302"), Mode::redirect},
                                                   {QStringLiteral("hang"), Mode::hang}};
    return modeByName(names, name, Mode::noContent, ok);
}

} // namespace tavro::fakes
