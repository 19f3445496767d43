#pragma once
// The outcome of every backend operation (and of connect/disconnect): ok, msg, code, http, data.
// `normalize` makes one from an answer; success is decided by the answer's `ok` alone.
#include "api/api_error.h"
#include <QString>
#include <nlohmann/json.hpp>
#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavro {

// Payload kind "object": the raw `data` object as sent (always a JSON object when present).
using JsonObject = nlohmann::json;
// Payload kind "none": the operation answers with ok/msg/code only.
struct NoData {};

namespace detail {
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

// Text form of a payload inside Result::toString().
template <typename T>
QString payloadText(const T &v) {
    if constexpr (std::is_same_v<T, nlohmann::json>)
        return QString::fromStdString(v.dump());
    else if constexpr (std::is_same_v<T, QString>)
        return v;
    else if constexpr (std::is_same_v<T, bool>)
        return v ? QStringLiteral("true") : QStringLiteral("false");
    else if constexpr (std::is_arithmetic_v<T>)
        return QString::number(v);
    else if constexpr (std::is_same_v<T, NoData>)
        return QStringLiteral("null");
    else if constexpr (requires { { v.toString() } -> std::convertible_to<QString>; })
        return v.toString();
    else if constexpr (IsVector<T>::value) {
        QString out = QStringLiteral("[");
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out += QStringLiteral(", ");
            out += payloadText(v[i]);
        }
        return out + QStringLiteral("]");
    } else
        return QStringLiteral("Instance of payload");
}

// Without a parse function the raw payload is used only when it already has the payload type.
template <typename T>
std::optional<T> acceptRaw(const nlohmann::json &) { return std::nullopt; }
template <>
inline std::optional<nlohmann::json> acceptRaw<nlohmann::json>(const nlohmann::json &raw) {
    return raw.is_object() ? std::optional<nlohmann::json>(raw) : std::nullopt;
}
template <>
inline std::optional<QString> acceptRaw<QString>(const nlohmann::json &raw) {
    return raw.is_string() ? std::optional<QString>(QString::fromStdString(raw.get<std::string>())) : std::nullopt;
}
template <>
inline std::optional<bool> acceptRaw<bool>(const nlohmann::json &raw) {
    return raw.is_boolean() ? std::optional<bool>(raw.get<bool>()) : std::nullopt;
}
template <>
inline std::optional<qint64> acceptRaw<qint64>(const nlohmann::json &raw) {
    return raw.is_number_integer() ? std::optional<qint64>(raw.get<qint64>()) : std::nullopt;
}
template <>
inline std::optional<double> acceptRaw<double>(const nlohmann::json &raw) {
    return raw.is_number() ? std::optional<double>(raw.get<double>()) : std::nullopt;
}

// ok / msg / code of an answer body; throws ApiError(badAnswer) when msg or code is not a text.
struct Envelope {
    bool isObject = false;
    bool ok = false;
    QString msg;
    std::optional<QString> code;
    const nlohmann::json *raw = nullptr; // the `data` value when the key is present
};
Envelope readEnvelope(const nlohmann::json &body);
// Runs a payload conversion; any error it throws becomes ApiError(badAnswer) carrying its text.
[[noreturn]] void rethrowAsBadAnswer();
} // namespace detail

template <typename T>
class Result {
public:
    Result() = default;
    Result(bool ok, QString msg, std::optional<QString> code = std::nullopt, int http = 0,
           std::optional<T> data = std::nullopt)
        : m_ok(ok), m_msg(std::move(msg)), m_code(std::move(code)), m_http(http), m_data(std::move(data)) {}

    // A result made locally (no answer behind it): http 0.
    static Result local(bool ok, QString msg = {}, std::optional<QString> code = std::nullopt,
                        std::optional<T> data = std::nullopt) {
        return Result(ok, std::move(msg), std::move(code), 0, std::move(data));
    }

    bool ok() const { return m_ok; }
    const QString &msg() const { return m_msg; }
    const std::optional<QString> &code() const { return m_code; }
    int http() const { return m_http; }
    const std::optional<T> &data() const { return m_data; }
    bool hasData() const { return m_data.has_value(); }

    // Same ok/msg/code/http with another payload (used where an operation reshapes its payload).
    template <typename U>
    Result<U> withData(std::optional<U> data) const { return Result<U>(m_ok, m_msg, m_code, m_http, std::move(data)); }

    // "Result(ok:true, code:null, http:200, msg:, data:null)"
    QString toString() const {
        return QStringLiteral("Result(ok:%1, code:%2, http:%3, msg:%4, data:%5)")
            .arg(m_ok ? QStringLiteral("true") : QStringLiteral("false"),
                 m_code ? *m_code : QStringLiteral("null"), QString::number(m_http), m_msg,
                 m_data ? detail::payloadText(*m_data) : QStringLiteral("null"));
    }

private:
    bool m_ok = false;
    QString m_msg;
    std::optional<QString> m_code;
    int m_http = 0;
    std::optional<T> m_data;
};

template <typename T>
using PayloadParser = std::function<T(const nlohmann::json &raw)>;

// body: the answer as the client decoded it (a JSON value for a JSON answer, else the text as a JSON
// string, or null when empty). Throws ApiError(badAnswer) when msg/code are not texts or parse fails.
template <typename T>
Result<T> normalize(const nlohmann::json &body, int status, PayloadParser<T> parse = {}) {
    const detail::Envelope env = detail::readEnvelope(body);
    if (!env.isObject)
        return Result<T>(false, QStringLiteral("响应体非 JSON 对象"), std::nullopt, status);
    std::optional<T> data;
    if (env.raw && !env.raw->is_null()) {
        if (parse) {
            try {
                data = parse(*env.raw);
            } catch (...) {
                detail::rethrowAsBadAnswer();
            }
        } else {
            data = detail::acceptRaw<T>(*env.raw);
        }
    }
    return Result<T>(env.ok, env.msg, env.code, status, std::move(data));
}

} // namespace tavro
