#pragma once
// The core's run configuration: the template asset with the nine placeholders filled from a
// connection profile, the exit's port turned into a JSON integer, written compact in the template's
// key order to run_config.json, readable by the user only. Also the control API secret.
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tavro {

struct ConnectionProfile;

// A profile without every handshake key. what() is the text shown after "配置生成异常：":
// "Bad state: profile 缺少握手键：" + the missing names joined with "、".
class BadStateError : public std::logic_error {
public:
    explicit BadStateError(const QString &message);
};

namespace runconfig {

inline constexpr const char *kFileName = "run_config.json";
inline constexpr const char *kTemplateAsset = "assets/sidecar/V1_singbox_single_core.json";

// Names of missing or empty handshake values, in the order the validation message lists them.
QStringList missingHandshakeKeys(const ConnectionProfile &profile);

// The template with every placeholder replaced and `to-proxy`.server_port an integer. Values are
// inserted JSON-escaped in one pass, so a quote or a placeholder inside a value stays plain text.
// Throws BadStateError, or std::runtime_error / nlohmann::json::exception for a broken template.
nlohmann::ordered_json render(const QString &templateText, const QString &secret, const ConnectionProfile &profile);

// "允许访问局域网": the private ranges stay out of every TUN inbound (route_exclude_address), so the
// printer and the NAS are reached directly.
void excludeLan(nlohmann::ordered_json &config);

// Validates, loads the template file, renders and writes <dir>/run_config.json; returns its path.
// A non-zero `controlPort` puts the control API on 127.0.0.1:<controlPort> instead of the
// template's address; `allowLan` applies excludeLan. Throws like render(), and std::runtime_error
// when a file cannot be read or written.
QString write(const QString &sidecarDir, const QString &secret, const ConnectionProfile &profile,
              const QString &templatePath, quint16 controlPort = 0, bool allowLan = false);

// Rewrites a written run configuration so that its selector starts on `member` instead of the
// template's default (a core started while a heal holds traffic starts blocked). Throws like write().
void selectInitially(const QString &runConfigPath, const QString &member);

// 32 bytes from the system's secure random source as 64 lowercase hexadecimal characters.
QString generateSecret();

} // namespace runconfig
} // namespace tavro
