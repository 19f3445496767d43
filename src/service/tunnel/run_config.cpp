/*
 * Builds the core's JSON run configuration from a text template and a connection profile, and
 * stores it in a file. write() checks the profile, reads the template, lets render() fill and
 * parse it, edits the parsed tree for control port, socket mark and LAN, and saves it in compact
 * form. selectInitially() rewrites such a file in place, so it has to follow write(). A profile
 * without its keys raises BadStateError and file failures raise runtime_error, while errors in the
 * JSON text come as the JSON library's own exceptions.
 */
#include "service/tunnel/run_config.h"
#include "model/profile.h"
#include "platform/firewall_guard.h"
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <array>

namespace tavro {

// Being a logic_error, it is not caught by a handler for runtime_error, which lets callers tell an
// unusable profile from a failed file operation.
BadStateError::BadStateError(const QString &message)
    : std::logic_error(("Bad state: " + message).toStdString()) {}

namespace runconfig {
namespace {
// An empty string counts as missing, just like an absent value.
bool missingText(const std::optional<QString> &v) { return !v || v->isEmpty(); }

// The text of a value as it goes inside a JSON string literal.
QString jsonEscaped(const QString &value) {
    // dump() adds the surrounding quotes, which are cut off because the template has its own. The
    // text a"b is dumped as "a\"b", six characters, of which the middle four, a\"b, are kept.
    const std::string quoted = nlohmann::json(value.toStdString()).dump();
    return QString::fromStdString(quoted.substr(1, quoted.size() - 2));
}

[[noreturn]] void fail(const QString &message) { throw std::runtime_error(message.toStdString()); }

// A decimal integer with an optional sign, nothing else.
qint64 parseDecimal(const std::string &text) {
    // Narrows what toLongLong() takes, as that ignores surrounding whitespace. "+443" gives 443; "
    // 443" is refused, and so is a number too large for 64 bits.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = QString::fromStdString(text);
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, 10);
    if (!decimal.match(t).hasMatch() || !ok)
        fail(QStringLiteral("server_port is not a decimal integer: \"%1\"").arg(t));
    return v;
}
} // namespace

QStringList missingHandshakeKeys(const ConnectionProfile &p) {
    // Gathers all missing keys instead of stopping at the first, so one error message can name
    // them together.
    QStringList missing;
    if (missingText(p.server))
        missing << QStringLiteral("server");
    if (!p.port)
        missing << QStringLiteral("port");
    if (missingText(p.uuid))
        missing << QStringLiteral("uuid");
    if (missingText(p.flow))
        missing << QStringLiteral("flow");
    if (missingText(p.servername))
        missing << QStringLiteral("servername");
    if (missingText(p.clientFingerprint))
        missing << QStringLiteral("clientFingerprint");
    if (p.realityText("publicKey").isEmpty())
        missing << QStringLiteral("reality.publicKey");
    if (p.realityText("shortId").isEmpty())
        missing << QStringLiteral("reality.shortId");
    return missing;
}

nlohmann::ordered_json render(const QString &templateText, const QString &secret, const ConnectionProfile &p) {
    // Checked here too because render() can be called without write(). Past this point the
    // value_or() fallbacks below are not reached.
    const QStringList missing = missingHandshakeKeys(p);
    if (!missing.isEmpty())
        throw BadStateError(QStringLiteral("profile 缺少握手键：") + missing.join(QStringLiteral("、")));

    // These names and the pattern's alternatives must be kept in step: a placeholder known only to
    // the pattern would vanish from the output, and one known only here would stay in it unfilled.
    const std::array<std::pair<const char *, QString>, 9> values{{
        {"__SECRET_INJECTED_AT_RUNTIME__", secret},
        {"__SERVER__", p.server.value_or(QString())},
        {"__SERVER_PORT__", QString::number(p.port.value_or(0))},
        {"__UUID__", p.uuid.value_or(QString())},
        {"__FLOW__", p.flow.value_or(QString())},
        {"__SERVER_NAME__", p.servername.value_or(QString())},
        {"__FINGERPRINT__", p.clientFingerprint.value_or(QString())},
        {"__REALITY_PUBKEY__", p.realityText("publicKey")},
        {"__REALITY_SHORTID__", p.realityText("shortId")},
    }};
    // One pass over the template: text that a value brings in is never searched again.
    static const QRegularExpression placeholder(QStringLiteral(
        "__(SECRET_INJECTED_AT_RUNTIME|SERVER_PORT|SERVER_NAME|SERVER|UUID|FLOW|FINGERPRINT|REALITY_PUBKEY|REALITY_SHORTID)__"));
    QString filled;
    filled.reserve(templateText.size() + 256);
    qsizetype last = 0;
    auto it = placeholder.globalMatch(templateText);
    while (it.hasNext()) {
        const auto m = it.next();
        // Copies the text between two placeholders. For "x__UUID__y" with its quotes, the match
        // spans 2 to 10: the first two characters are copied, then the value, and the rest from
        // index 10 follows after the loop.
        filled += QStringView(templateText).mid(last, m.capturedStart() - last);
        for (const auto &[name, value] : values) {
            if (m.capturedView() == QLatin1String(name)) {
                filled += jsonEscaped(value);
                break;
            }
        }
        last = m.capturedEnd();
    }
    filled += QStringView(templateText).mid(last);

    nlohmann::ordered_json config = nlohmann::ordered_json::parse(filled.toStdString());
    if (!config.is_object())
        fail(QStringLiteral("run configuration is not a JSON object"));
    if (auto outbounds = config.find("outbounds"); outbounds != config.end() && outbounds->is_array()) {
        for (auto &outbound : *outbounds) {
            // Reading the tag as a JSON value lets a tag of another type simply compare unequal; a
            // string default would make value() throw on it.
            if (!outbound.is_object() || outbound.value("tag", nlohmann::ordered_json()) != "to-proxy")
                continue;
            // The placeholder stands inside quotes in the template, so the filled port arrives as
            // the string "443" and becomes the number 443 here. A port already written as a number
            // is left alone.
            if (auto port = outbound.find("server_port"); port != outbound.end() && port->is_string())
                *port = parseDecimal(port->get<std::string>());
        }
    }
    return config;
}

void excludeLan(nlohmann::ordered_json &config) {
    auto inbounds = config.find("inbounds");
    // Without an inbounds array there is nothing to exclude from, and the configuration stays
    // unchanged.
    if (inbounds == config.end() || !inbounds->is_array())
        return;
    nlohmann::ordered_json ranges = nlohmann::ordered_json::array();
    for (const QString &range : platform::guard::lanRanges())
        ranges.push_back(range.toStdString());
    // Only tun inbounds are changed, and a list one of them already has is replaced, not extended.
    for (auto &inbound : *inbounds)
        if (inbound.is_object() && inbound.value("type", std::string()) == "tun")
            inbound["route_exclude_address"] = ranges;
}

QString write(const QString &sidecarDir, const QString &secret, const ConnectionProfile &profile,
              const QString &templatePath, quint16 controlPort, bool allowLan) {
    // Validation comes first: a profile without keys writes nothing, whatever the template.
    const QStringList missing = missingHandshakeKeys(profile);
    if (!missing.isEmpty())
        throw BadStateError(QStringLiteral("profile 缺少握手键：") + missing.join(QStringLiteral("、")));

    QFile tpl(templatePath);
    if (!tpl.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot open template %1: %2").arg(templatePath, tpl.errorString()));
    const QString text = QString::fromUtf8(tpl.readAll());
    nlohmann::ordered_json config = render(text, secret, profile);
    // Port 0 keeps whatever controller address the template holds.
    if (controlPort != 0) {
        // operator[] adds a null for a missing key, so a template without this section fails the
        // object test instead of getting a half-filled one.
        auto &api = config["experimental"]["clash_api"];
        if (!api.is_object())
            fail(QStringLiteral("run configuration has no experimental.clash_api object"));
        api["external_controller"] = "127.0.0.1:" + std::to_string(controlPort);
    }
#ifdef Q_OS_LINUX
    // The firewall guard lets only the core's marked sockets reach the exit server.
    if (auto route = config.find("route"); route != config.end() && route->is_object())
        (*route)["default_mark"] = platform::guard::kCoreMark;
#endif
    if (allowLan)
        excludeLan(config);
    // Serialized before the file is opened: if the template, the profile or the JSON is rejected,
    // an earlier file is still intact.
    const std::string compact = config.dump();

    const QString path = QDir(sidecarDir).filePath(QString::fromLatin1(kFileName));
    constexpr auto userOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile out(path);
    // Created private; an existing file is narrowed before it receives the new secret.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate, userOnly))
        fail(QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()));
    // The permissions given to open() apply only when it creates the file, so one that already
    // existed needs this call.
    out.setPermissions(userOnly);
    // QFile buffers, so a full count here does not prove the data was passed on; a full disk may
    // only show at flush().
    const qint64 written = out.write(compact.data(), static_cast<qint64>(compact.size()));
    if (written != static_cast<qint64>(compact.size()) || !out.flush())
        fail(QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()));
    out.close();
    return path;
}

void selectInitially(const QString &runConfigPath, const QString &member) {
    QFile in(runConfigPath);
    if (!in.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot open %1: %2").arg(runConfigPath, in.errorString()));
    auto config = nlohmann::ordered_json::parse(in.readAll().toStdString());
    // The same path is truncated below. By now the content has been read and parsed, so a
    // malformed file is left as it was.
    in.close();
    for (auto &outbound : config["outbounds"])
        if (outbound.value("type", std::string()) == "selector")
            outbound["default"] = member.toStdString();
    const std::string compact = config.dump();
    QFile out(runConfigPath);
    // The conditions run in order: write only after a successful open, flush only after a full
    // write. No permissions are given, so the file keeps those write() set.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(compact.data(), static_cast<qint64>(compact.size())) != static_cast<qint64>(compact.size()) ||
        !out.flush())
        fail(QStringLiteral("Cannot write %1: %2").arg(runConfigPath, out.errorString()));
}

QString generateSecret() {
    // Eight 32-bit words are 32 bytes, or 64 hex digits. They come from the system generator
    // rather than a seeded one, so the secret cannot be derived from earlier values.
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), sizeof(words));
    return QString::fromLatin1(bytes.toHex());
}

} // namespace runconfig
} // namespace tavro
