#pragma once
// The backend's connection profile for this device, the exit's display description, and the
// answer of the exit verification.
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace tavro {

struct EgressIdentity {
    QString countryName;
    QString city;
    QString networkLabel;
    QString maskedIp;

    // Throws ModelError when a present key is not a string (or j is not an object).
    static EgressIdentity fromJson(const nlohmann::json &j);

    bool hasLocation() const { return !countryName.isEmpty() || !city.isEmpty(); }
    // "country · city", or whichever of the two is there ("" when neither).
    QString locationLabel() const;
};

struct ConnectionProfile {
    std::optional<QString> server;
    std::optional<qint64> port;
    std::optional<QString> uuid;
    std::optional<QString> flow;
    std::optional<QString> servername;
    // REALITY parameters as sent (an object); keys used are publicKey and shortId.
    std::optional<nlohmann::json> reality;
    std::optional<QString> clientFingerprint;
    std::optional<EgressIdentity> egressIdentity;

    // Throws ModelError when a present key has the wrong JSON type (or j is not an object).
    static ConnectionProfile fromJson(const nlohmann::json &j);

    // The customer has an exit at all: a server and a non-empty uuid.
    bool hasHandshake() const { return server.has_value() && uuid.has_value() && !uuid->isEmpty(); }

    // Text form of reality[key]: a string as is, other values as compact JSON (a number in
    // decimal); "" when reality or the key is absent or null.
    QString realityText(const char *key) const;
};

// The exit verification's `data`: only the JSON value true under "match" counts as a match;
// anything else (another value, no key, no object) is a mismatch. Never throws.
struct VerifyEgressAnswer {
    bool match = false;
    static VerifyEgressAnswer fromJson(const nlohmann::json &data);
};

} // namespace tavro
