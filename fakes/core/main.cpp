// Fake proxy core for tests and the demo. Started exactly like sing-box (`run -c <config>`), it
// reads the run configuration, refuses what sing-box would refuse (exit 1 with a FATAL line on
// stderr), serves a Clash-compatible control API where experimental.clash_api says, and simulates
// the tunnel's exit on endpoints of its own. Behaviour and fault modes are described in
// fakes/lib/fake_core_control.h. Binds loopback only.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <csignal>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using json = nlohmann::json;

namespace {

QElapsedTimer g_uptime;

QString env(const char *name, const QString &fallback = {}) {
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}
int envInt(const char *name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariable(name).toInt(&ok);
    return ok ? v : fallback;
}

// sing-box's console format: LEVEL[seconds since start] message.
void logLine(const char *level, const QString &message) {
    const QByteArray line = QStringLiteral("%1[%2] %3\n")
                                .arg(QLatin1String(level))
                                .arg(g_uptime.elapsed() / 1000, 4, 10, QLatin1Char('0'))
                                .arg(message)
                                .toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

[[noreturn]] void fatal(const QString &message) {
    logLine("FATAL", message);
    std::exit(1);
}

// ---------------------------------------------------------------------------------------------
// A minimal HTTP/1.1 server. Like the core's, it keeps a connection open for the next request
// unless the client asks to close it; one request is handled at a time per connection.

struct Request {
    QByteArray method;
    QString path;
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
    QHostAddress peer;
};

class HttpServer : public QObject {
public:
    using Handler = std::function<void(QTcpSocket *, const Request &)>;
    explicit HttpServer(Handler handler) : m_handler(std::move(handler)) {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                accept(s);
        });
    }
    // A socket's farewell clears its buffer: the sockets go while the buffers are still there.
    ~HttpServer() override {
        const QList<QTcpSocket *> sockets = findChildren<QTcpSocket *>() + m_server.findChildren<QTcpSocket *>();
        qDeleteAll(sockets);
    }
    bool listen(quint16 port) { return m_server.listen(QHostAddress::LocalHost, port); }
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }

    // After an answer: the next request on a kept connection may already be waiting.
    static void answered(QTcpSocket *s) {
        s->setProperty("busy", false);
        QMetaObject::invokeMethod(s, "readyRead", Qt::QueuedConnection);
    }

private:
    void accept(QTcpSocket *s) {
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
            QByteArray &buf = m_buffers[s];
            buf += s->readAll();
            if (s->property("busy").toBool())
                return;
            const int end = buf.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request req;
            const QList<QByteArray> lines = buf.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.method = first.value(0);
            const QByteArray target = first.value(1);
            const int q = target.indexOf('?');
            req.path = QString::fromUtf8(q < 0 ? target : target.left(q));
            if (q >= 0)
                req.query = QUrlQuery(QString::fromUtf8(target.mid(q + 1)));
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon > 0)
                    req.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const int length = req.headers.value("content-length").toInt();
            if (buf.size() < end + 4 + length)
                return;
            req.body = buf.mid(end + 4, length);
            req.peer = s->peerAddress();
            buf.remove(0, end + 4 + length);
            s->setProperty("busy", true);
            s->setProperty("close", req.headers.value("connection").toLower() == "close" ||
                                        first.value(2).trimmed() == "HTTP/1.0");
            m_handler(s, req);
        });
        QObject::connect(s, &QObject::destroyed, this, [this, s] { m_buffers.remove(s); });
    }

    QTcpServer m_server;
    Handler m_handler;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

const char *reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    default: return "Status";
    }
}

void respond(QTcpSocket *s, int status, const QByteArray &type, const QByteArray &body) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    if (!type.isEmpty())
        head += "Content-Type: " + type + "\r\n";
    if (status != 204)
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    const bool close = s->property("close").toBool();
    head += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    s->write(head + (status == 204 ? QByteArray() : body));
    if (close)
        s->disconnectFromHost();
    else
        HttpServer::answered(s);
}
void respondJson(QTcpSocket *s, int status, const json &body) {
    respond(s, status, "application/json; charset=utf-8", QByteArray::fromStdString(body.dump()));
}

// ---------------------------------------------------------------------------------------------

class FakeCore {
public:
    FakeCore(QString configPath, json config) : m_configPath(std::move(configPath)), m_config(std::move(config)) {}

    // What sing-box checks while decoding and creating its services; the first problem is fatal.
    void validate() {
        const QString at = QStringLiteral("decode config at %1: ").arg(m_configPath);
        if (!m_config.is_object())
            fatal(at + QStringLiteral("json: cannot unmarshal %1 into Go value of type option._Options")
                           .arg(QString::fromStdString(m_config.type_name())));
        const json outbounds = m_config.value("outbounds", json());
        if (!outbounds.is_null() && !outbounds.is_array())
            fatal(at + QStringLiteral("outbounds: json: cannot unmarshal object into Go value of type []option.Outbound"));
        for (std::size_t i = 0; i < outbounds.size(); ++i) {
            const json &o = outbounds[i];
            if (const auto port = o.find("server_port"); o.is_object() && port != o.end()) {
                if (!port->is_number_integer() || port->get<long long>() < 0 || port->get<long long>() > 65535)
                    fatal(at + QStringLiteral("outbounds[%1].server_port: json: cannot unmarshal %2 into Go value of type uint16")
                                   .arg(i)
                                   .arg(port->is_string() ? QStringLiteral("string") : QString::fromStdString(port->dump())));
            }
        }
        const json inbounds = m_config.value("inbounds", json::array());
        bool tun = false;
        for (const json &in : inbounds)
            tun = tun || (in.is_object() && in.value("type", "") == "tun");
        if (!tun)
            fatal(QStringLiteral("create service: missing tun inbound"));
        if (!outbounds.is_array() || outbounds.empty())
            fatal(QStringLiteral("create service: missing outbounds"));

        for (const json &o : outbounds) {
            const QString tag = QString::fromStdString(o.value("tag", ""));
            if (m_tags.contains(tag))
                fatal(QStringLiteral("create service: duplicate outbound tag: %1").arg(tag));
            m_tags << tag;
        }
        for (std::size_t i = 0; i < outbounds.size(); ++i) {
            const json &o = outbounds[i];
            const QString type = QString::fromStdString(o.value("type", ""));
            const QString where = QStringLiteral("create service: initialize outbound[%1]: ").arg(i);
            if (type == QLatin1String("vless")) {
                if (o.value("uuid", "").empty())
                    fatal(where + QStringLiteral("invalid UUID length: 0"));
                const json tls = o.value("tls", json::object());
                const bool reality = tls.value("reality", json::object()).value("enabled", false);
                const bool utls = tls.value("utls", json::object()).value("enabled", false);
                if (reality && !utls)
                    fatal(where + QStringLiteral("uTLS is required by reality client"));
            } else if (type == QLatin1String("selector")) {
                const QString tag = QString::fromStdString(o.value("tag", ""));
                for (const json &m : o.value("outbounds", json::array()))
                    m_members << QString::fromStdString(m.is_string() ? m.get<std::string>() : m.dump());
                if (m_members.isEmpty())
                    fatal(where + QStringLiteral("missing tags"));
                for (const QString &m : m_members)
                    if (!m_tags.contains(m))
                        fatal(QStringLiteral("start service: initialize outbound/selector[%1]: outbound not found: %2").arg(tag, m));
                m_selectorTag = tag;
                m_selected = QString::fromStdString(o.value("default", ""));
                if (m_selected.isEmpty())
                    m_selected = m_members.first();
                else if (!m_members.contains(m_selected))
                    fatal(QStringLiteral("start service: initialize outbound/selector[%1]: default outbound not found: %2").arg(tag, m_selected));
            }
        }
        const QString final = QString::fromStdString(m_config.value("route", json::object()).value("final", ""));
        if (!final.isEmpty() && !m_tags.contains(final))
            fatal(QStringLiteral("create service: default outbound not found: %1").arg(final));
        for (const json &server : m_config.value("dns", json::object()).value("servers", json::array())) {
            const QString detour = QString::fromStdString(server.value("detour", ""));
            if (!detour.isEmpty() && !m_tags.contains(detour))
                fatal(QStringLiteral("create service: initialize DNS server: outbound detour not found: %1").arg(detour));
        }
        const json api = m_config.value("experimental", json::object()).value("clash_api", json::object());
        const QString controller = QString::fromStdString(api.value("external_controller", ""));
        m_secret = QString::fromStdString(api.value("secret", ""));
        if (!controller.isEmpty()) {
            bool ok = false;
            m_apiPort = controller.section(QLatin1Char(':'), -1).toUShort(&ok);
            if (!ok)
                fatal(QStringLiteral("create service: invalid external_controller: %1").arg(controller));
        }
    }

    void run(int startNo) {
        m_up = m_down = 0;
        m_accrual.start();
        m_upRate = envInt("TAVRO_FAKE_UP_RATE", 20000);
        m_downRate = envInt("TAVRO_FAKE_DOWN_RATE", 150000);
        m_blockHang = env("TAVRO_FAKE_BLOCK") == QLatin1String("hang");
        m_exitDelayMs = envInt("TAVRO_FAKE_EXIT_DELAY_MS", 0);
        m_apiMute = env("TAVRO_FAKE_API_MUTE") == QLatin1String("1");
        m_apiGarbage = env("TAVRO_FAKE_API_GARBAGE") == QLatin1String("1");
        m_apiUnready = env("TAVRO_FAKE_API_UNREADY") == QLatin1String("1");
        m_slowExitMs = envInt("TAVRO_FAKE_SLOW_EXIT_MS", 0);
        m_version = env("TAVRO_FAKE_VERSION", QStringLiteral("sing-box 1.12.8"));
        const QString direct = env("TAVRO_FAKE_DIRECT_IP");
        if (!direct.isEmpty())
            m_directIp = direct;
        const QStringList exits = env("TAVRO_FAKE_EXIT_IP", QStringLiteral("45.77.10.20")).split(QLatin1Char(','));
        const QString exit = exits.value(std::min<int>(startNo, exits.size()) - 1).trimmed();
        if (exit != QLatin1String("none") && !exit.isEmpty())
            m_exitIp = exit;

        journal({{"event", "start"}, {"name", m_selected.toStdString()}});
        // A chatty core: this many bytes of debug lines on stderr before anything else.
        for (int left = envInt("TAVRO_FAKE_SPEW_BYTES", 0); left > 0; left -= 100)
            logLine("DEBUG", QStringLiteral("spew ") + QString(82, QLatin1Char('x')));
        openExit();
        const int delay = envInt("TAVRO_FAKE_START_DELAY_MS", 0);
        if (env("TAVRO_FAKE_NO_API") != QLatin1String("1") && m_apiPort)
            QTimer::singleShot(delay, &m_api, [this] { openApi(); });
        if (const int die = envInt("TAVRO_FAKE_DIE_AFTER_MS", -1); die >= 0)
            dieAfter(die);
        logLine("INFO", QStringLiteral("inbound/tun[tun-in]: started at tavro-tun"));
        dialServer();
    }

    // TAVRO_FAKE_DIAL_SERVER=1: like the real core, open a connection to the exit server with the
    // run configuration's socket mark (at start and whenever the selector turns to the exit), so a
    // firewall test sees the core's own traffic. Only the attempt matters: the socket closes soon.
    void dialServer() {
        if (env("TAVRO_FAKE_DIAL_SERVER") != QLatin1String("1"))
            return;
        QString server;
        int port = 0;
        for (const json &o : m_config.value("outbounds", json::array()))
            if (o.is_object() && o.value("tag", "") == "to-proxy") {
                server = QString::fromStdString(o.value("server", ""));
                port = o.value("server_port", 0);
            }
        const unsigned mark = m_config.value("route", json::object()).value("default_mark", 0u);
        const QHostAddress address(server);
        if (address.isNull() || port <= 0)
            return;
        const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
        const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return;
        bool marked = true;
#ifdef SO_MARK
        if (mark != 0)
            marked = ::setsockopt(fd, SOL_SOCKET, SO_MARK, &mark, sizeof mark) == 0;
#endif
        sockaddr_storage to{};
        socklen_t len = 0;
        if (v6) {
            auto *a = reinterpret_cast<sockaddr_in6 *>(&to);
            a->sin6_family = AF_INET6;
            a->sin6_port = htons(quint16(port));
            const Q_IPV6ADDR raw = address.toIPv6Address();
            std::memcpy(&a->sin6_addr, raw.c, 16);
            len = sizeof *a;
        } else {
            auto *a = reinterpret_cast<sockaddr_in *>(&to);
            a->sin_family = AF_INET;
            a->sin_port = htons(quint16(port));
            a->sin_addr.s_addr = htonl(address.toIPv4Address());
            len = sizeof *a;
        }
        const int rc = ::connect(fd, reinterpret_cast<sockaddr *>(&to), len);
        const bool sent = rc == 0 || errno == EINPROGRESS;
        journal({{"event", "dial"}, {"server", server.toStdString()}, {"mark", mark}, {"marked", marked}, {"sent", sent}});
        QTimer::singleShot(500, [fd] { ::close(fd); });
    }

    // A core that takes its time to exit after SIGTERM keeps serving meanwhile.
    int slowExitMs() const { return m_slowExitMs; }

    void journal(json entry) {
        const QString path = env("TAVRO_FAKE_JOURNAL");
        if (path.isEmpty())
            return;
        entry["time"] = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString();
        entry["ms"] = QDateTime::currentMSecsSinceEpoch();
        entry["pid"] = static_cast<long long>(QCoreApplication::applicationPid());
        QFile f(path);
        if (f.open(QIODevice::Append))
            f.write(QByteArray::fromStdString(entry.dump()) + '\n');
    }

private:
    void countVersionPoll() {
        const QString dir = env("TAVRO_FAKE_STATE_DIR", QFileInfo(m_configPath).absolutePath());
        QFile f(QDir(dir).filePath(QStringLiteral("fake_core_version_polls")));
        if (f.open(QIODevice::Append))
            f.write("poll\n");
    }

    void openApi() {
        if (!m_api.listen(m_apiPort)) {
            journal({{"event", "exit"}, {"reason", "api_bind"}});
            fatal(QStringLiteral("start service: start clash-api: listen tcp 127.0.0.1:%1: bind: %2")
                      .arg(m_apiPort)
                      .arg(m_api.errorString()));
        }
        logLine("INFO", QStringLiteral("clash-api: restful api listening at 127.0.0.1:%1").arg(m_apiPort));
        logLine("INFO", QStringLiteral("sing-box started (%1s)").arg(g_uptime.elapsed() / 1000.0, 0, 'f', 2));
    }

    void openExit() {
        const quint16 wanted = static_cast<quint16>(envInt("TAVRO_FAKE_EXIT_PORT", 0));
        // A core killed a moment ago may still hold the port.
        for (int i = 0; !m_exit.listen(wanted); ++i) {
            if (i >= 40)
                fatal(QStringLiteral("fake exit: listen tcp 127.0.0.1:%1: %2").arg(wanted).arg(m_exit.errorString()));
            QThread::msleep(50);
        }
        QFile portFile(QFileInfo(m_configPath).dir().filePath(QStringLiteral("fake_core_exit_port")));
        if (portFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            portFile.write(QByteArray::number(m_exit.port()));
    }

    void dieAfter(int ms) {
        m_die.setSingleShot(true);
        QObject::connect(&m_die, &QTimer::timeout, [this] {
            journal({{"event", "exit"}, {"reason", "die_after"}});
            fatal(QStringLiteral("inbound/tun[tun-in]: tun device closed unexpectedly"));
        });
        m_die.start(ms);
    }

    void accrue() {
        const double seconds = m_accrual.restart() / 1000.0;
        if (m_selected == QLatin1String("to-proxy")) {
            m_up += m_upRate * seconds;
            m_down += m_downRate * seconds;
        }
    }

    json stateJson() {
        accrue();
        return {{"selected", m_selected.toStdString()},
                {"exit_ip", m_exitIp ? json(m_exitIp->toStdString()) : json()},
                {"uploadTotal", static_cast<long long>(m_up)},
                {"downloadTotal", static_cast<long long>(m_down)},
                {"closed_connections", m_closedConnections},
                {"pid", static_cast<long long>(QCoreApplication::applicationPid())}};
    }

    void handleApi(QTcpSocket *s, const Request &r) {
        if (m_apiMute)
            return; // accepted, never answered
        if (m_apiGarbage) {
            respond(s, 200, "text/html", "<html><body><h1>502 Bad Gateway</h1></body></html>");
            return;
        }
        if (!m_secret.isEmpty() && r.headers.value("authorization") != "Bearer " + m_secret.toUtf8()) {
            respondJson(s, 401, {{"message", "Unauthorized"}});
            return;
        }
        const QString selectorPath = QStringLiteral("/proxies/") + m_selectorTag;
        if (r.method == "GET" && r.path == QLatin1String("/version") && m_apiUnready) {
            countVersionPoll();
            respondJson(s, 503, {{"message", "not ready"}});
        } else if (r.method == "GET" && r.path == QLatin1String("/version")) {
            respondJson(s, 200, {{"version", m_version.toStdString()}, {"premium", true}, {"meta", true}});
        } else if (r.method == "GET" && r.path == QLatin1String("/connections")) {
            accrue();
            json conns = json::array();
            if (m_selected == QLatin1String("to-proxy"))
                conns.push_back({{"id", "3f1c2b7e"}, {"chains", {"to-proxy", m_selectorTag.toStdString()}}, {"rule", "final"}});
            respondJson(s, 200, {{"downloadTotal", static_cast<long long>(m_down)},
                                 {"uploadTotal", static_cast<long long>(m_up)},
                                 {"connections", conns},
                                 {"memory", 24117248}});
        } else if (r.method == "DELETE" && r.path == QLatin1String("/connections")) {
            ++m_closedConnections;
            respond(s, 204, {}, {});
        } else if (r.method == "GET" && r.path == selectorPath) {
            json all = json::array();
            for (const QString &m : m_members)
                all.push_back(m.toStdString());
            respondJson(s, 200, {{"type", "Selector"}, {"name", m_selectorTag.toStdString()}, {"now", m_selected.toStdString()}, {"all", all}});
        } else if (r.method == "PUT" && r.path.startsWith(QLatin1String("/proxies/"))) {
            select(s, r);
        } else if (r.method == "POST" && r.path == QLatin1String("/fake/control")) {
            control(s, r);
        } else if (r.method == "GET" && r.path == QLatin1String("/fake/state")) {
            respondJson(s, 200, stateJson());
        } else {
            respond(s, 404, "text/plain; charset=utf-8", "404 page not found\n");
        }
    }

    void select(QTcpSocket *s, const Request &r) {
        const QString target = r.path.mid(9);
        if (!m_tags.contains(target)) {
            respondJson(s, 404, {{"message", "Resource not found"}});
            return;
        }
        if (target != m_selectorTag) {
            respondJson(s, 400, {{"message", "Must be a Selector"}});
            return;
        }
        const json body = json::parse(r.body.constBegin(), r.body.constEnd(), nullptr, false);
        if (!body.is_object() || !body.contains("name") || !body["name"].is_string()) {
            respondJson(s, 400, {{"message", "Body invalid"}});
            return;
        }
        const QString name = QString::fromStdString(body["name"].get<std::string>());
        if (!m_members.contains(name)) {
            respondJson(s, 400, {{"message", "Selector update error: not found"}});
            return;
        }
        accrue();
        const QString from = m_selected;
        m_selected = name;
        journal({{"event", "select"}, {"name", name.toStdString()}, {"from", from.toStdString()}});
        logLine("INFO", QStringLiteral("outbound/selector[%1]: selected %2").arg(m_selectorTag, name));
        if (name == QLatin1String("to-proxy"))
            dialServer();
        respond(s, 204, {}, {});
    }

    void control(QTcpSocket *s, const Request &r) {
        const json c = json::parse(r.body.constBegin(), r.body.constEnd(), nullptr, false);
        if (!c.is_object()) {
            respondJson(s, 400, {{"message", "Body invalid"}});
            return;
        }
        if (c.contains("exit_ip"))
            m_exitIp = c["exit_ip"].is_string() ? std::optional(QString::fromStdString(c["exit_ip"].get<std::string>())) : std::nullopt;
        if (c.contains("direct_ip"))
            m_directIp = c["direct_ip"].is_string() ? std::optional(QString::fromStdString(c["direct_ip"].get<std::string>())) : std::nullopt;
        if (c.contains("block"))
            m_blockHang = c["block"] == "hang";
        if (c.contains("exit_delay_ms"))
            m_exitDelayMs = c["exit_delay_ms"].get<int>();
        if (c.value("reset_counters", false)) {
            m_up = m_down = 0;
            m_accrual.restart();
        }
        if (c.contains("die_after_ms"))
            dieAfter(c["die_after_ms"].get<int>());
        if (c.contains("slow_exit_ms"))
            m_slowExitMs = c["slow_exit_ms"].get<int>();
        respond(s, 204, {}, {});
        // Changes to the API's own behaviour start with the next request.
        m_apiMute = c.value("api_mute", m_apiMute);
        m_apiGarbage = c.value("api_garbage", m_apiGarbage);
    }

    void handleExit(QTcpSocket *s, const Request &r) {
        if (m_selected == QLatin1String("block")) {
            if (!m_blockHang)
                s->abort();
            return;
        }
        const bool proxied = m_selected == QLatin1String("to-proxy");
        std::optional<QString> addr = proxied ? m_exitIp : m_directIp;
        if (!proxied && !addr) {
            QHostAddress peer = r.peer;
            if (const auto v4 = peer.toIPv4Address(); v4)
                peer = QHostAddress(v4);
            addr = peer.toString();
        }
        QByteArray type, body;
        if (r.path == QLatin1String("/cdn-cgi/trace")) {
            type = "text/plain";
            body = "fl=29f113\nh=" + r.headers.value("host") + "\n";
            if (addr)
                body += "ip=" + addr->toUtf8() + "\n";
            body += "ts=" + QByteArray::number(QDateTime::currentMSecsSinceEpoch() / 1000.0, 'f', 3) +
                    "\nvisit_scheme=http\nuag=" + r.headers.value("user-agent") +
                    "\ncolo=NRT\nsliver=none\nhttp=http/1.1\nloc=JP\ntls=off\nsni=off\nwarp=off\ngateway=off\nrbi=off\nkex=none\n";
        } else if (r.query.queryItemValue(QStringLiteral("format")) == QLatin1String("json")) {
            type = "application/json";
            body = QByteArray::fromStdString((addr ? json{{"ip", addr->toStdString()}} : json::object()).dump());
        } else if (r.path == QLatin1String("/")) {
            type = "text/plain";
            body = addr ? addr->toUtf8() : QByteArray();
        } else {
            respond(s, 404, "text/plain", "404 page not found\n");
            return;
        }
        if (m_exitDelayMs <= 0) {
            respond(s, 200, type, body);
            return;
        }
        QPointer<QTcpSocket> guard(s);
        QTimer::singleShot(m_exitDelayMs, s, [guard, type, body] {
            if (guard)
                respond(guard, 200, type, body);
        });
    }

    QString m_configPath;
    json m_config;
    QStringList m_tags, m_members;
    QString m_selectorTag, m_selected, m_secret, m_version;
    quint16 m_apiPort = 0;
    std::optional<QString> m_exitIp, m_directIp;
    bool m_blockHang = false, m_apiMute = false, m_apiGarbage = false, m_apiUnready = false;
    int m_slowExitMs = 0;
    int m_exitDelayMs = 0, m_closedConnections = 0;
    double m_up = 0, m_down = 0, m_upRate = 0, m_downRate = 0;
    QElapsedTimer m_accrual;
    QTimer m_die;
    HttpServer m_api{[this](QTcpSocket *s, const Request &r) { handleApi(s, r); }};
    HttpServer m_exit{[this](QTcpSocket *s, const Request &r) { handleExit(s, r); }};
};

int g_signalPipe[2] = {-1, -1};
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

// Each invocation counts as one start, kept beside the configuration (or in TAVRO_FAKE_STATE_DIR).
int nextStartNumber(const QString &configPath) {
    const QString dir = env("TAVRO_FAKE_STATE_DIR", QFileInfo(configPath).absolutePath());
    QFile f(QDir(dir).filePath(QStringLiteral("fake_core_starts")));
    int n = 0;
    if (f.open(QIODevice::ReadOnly)) {
        n = f.readAll().trimmed().toInt();
        f.close();
    }
    ++n;
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QByteArray::number(n));
    return n;
}

} // namespace

int main(int argc, char **argv) {
    g_uptime.start();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("version")) {
        std::printf("sing-box version 1.12.8 (fake)\n");
        return 0;
    }
    if (args.size() < 4 || args.value(1) != QLatin1String("run") || args.value(2) != QLatin1String("-c"))
        fatal(QStringLiteral("usage: sing-box run -c <config.json>"));
    const QString configPath = args.value(3);

    QFile file(configPath);
    if (!file.open(QIODevice::ReadOnly))
        fatal(QStringLiteral("read config at %1: open %1: no such file or directory").arg(configPath));
    const QByteArray text = file.readAll();
    json config = json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (config.is_discarded())
        fatal(QStringLiteral("decode config at %1: invalid character in JSON").arg(configPath));

    const int startNo = nextStartNumber(configPath);
    FakeCore core(configPath, std::move(config));
    core.validate();

    const QString failLine = qEnvironmentVariable("TAVRO_FAKE_FAIL_LINE");
    const QString failStarts = env("TAVRO_FAKE_FAIL_STARTS", QStringLiteral("1"));
    if (!failLine.isEmpty() && (failStarts == QLatin1String("all") || startNo <= failStarts.toInt())) {
        core.journal({{"event", "exit"}, {"reason", "fail_line"}});
        QByteArray out = failLine.toUtf8();
        if (!out.endsWith('\n'))
            out += '\n';
        std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stderr);
        std::fflush(stderr);
        return 1;
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
        auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&core] {
            char c;
            [[maybe_unused]] auto n = ::read(g_signalPipe[0], &c, 1);
            core.journal({{"event", "stop"}});
            logLine("INFO", QStringLiteral("sing-box closed"));
            QTimer::singleShot(core.slowExitMs(), [] { QCoreApplication::exit(0); });
        });
    }
    core.run(startNo);
    return app.exec();
}
