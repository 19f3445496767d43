/*
 * Builds the connection profile and the exit's description from JSON. Most fields go through typed
 * readers, while the nested objects are taken only when they really are objects. The profile
 * reader hands the exit part to the identity reader, whose errors pass through to the caller.
 */
#include "model/profile.h"
#include "model/json_read.h"

namespace tavro {

using namespace jsonread;

EgressIdentity EgressIdentity::fromJson(const nlohmann::json &j)
{
    requireObject(j, "EgressIdentity");
    EgressIdentity e;
    e.countryName = stringOr(j, "country_name");
    e.city = stringOr(j, "city");
    e.networkLabel = stringOr(j, "network_label");
    e.maskedIp = stringOr(j, "masked_ip");
    // Accepted and checked, not kept.
    checkString(j, "country");
    checkString(j, "flag");
    checkString(j, "network_type");
    return e;
}

QString EgressIdentity::locationLabel() const
{
    if (!countryName.isEmpty() && !city.isEmpty())
        return countryName + QStringLiteral(" · ") + city;
    if (!city.isEmpty())
        return city;
    return countryName;
}

ConnectionProfile ConnectionProfile::fromJson(const nlohmann::json &j)
{
    requireObject(j, "ConnectionProfile");
    ConnectionProfile p;
    p.server = optString(j, "server");
    p.port = optInt(j, "port");
    p.uuid = optString(j, "uuid");
    p.flow = optString(j, "flow");
    p.servername = optString(j, "servername");
    (void)optBool(j, "tls");
    // A value of another type leaves reality unset instead of failing the profile.
    if (const auto *r = find(j, "reality"); r && r->is_object())
        p.reality = *r;
    // Two spellings are accepted; the second is read only when the first gives no value.
    p.clientFingerprint = optString(j, "clientFingerprint");
    if (!p.clientFingerprint)
        p.clientFingerprint = optString(j, "client_fingerprint");
    // A non-object is ignored, but an object with a mistyped field throws and fails the whole
    // profile.
    if (const auto *e = find(j, "egress_identity"); e && e->is_object())
        p.egressIdentity = EgressIdentity::fromJson(*e);
    return p;
}

QString ConnectionProfile::realityText(const char *key) const
{
    if (!reality)
        return {};
    return optText(*reality, key).value_or(QString());
}

VerifyEgressAnswer VerifyEgressAnswer::fromJson(const nlohmann::json &data)
{
    const auto *m = find(data, "match");
    // The type check must come first, since get<bool>() throws on a non-boolean.
    return {m && m->is_boolean() && m->get<bool>()};
}

} // namespace tavro
