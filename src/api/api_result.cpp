/*
 * Reads the common fields of a decoded answer for normalize and turns whatever a payload parser
 * throws into an ApiError.
 */
#include "api/api_result.h"
#include <exception>

namespace tavro::detail {

namespace {
std::optional<QString> textMember(const nlohmann::json &body, const char *key) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw ApiError(ApiError::Kind::badAnswer,
                       QStringLiteral("响应格式错误：%1 不是文本").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}
} // namespace

Envelope readEnvelope(const nlohmann::json &body) {
    Envelope env;
    if (!body.is_object())
        return env;
    env.isObject = true;
    const auto ok = body.find("ok");
    // Only a JSON true counts; 1 or "true" gives false without throwing.
    env.ok = ok != body.end() && ok->is_boolean() && ok->get<bool>();
    env.msg = textMember(body, "msg").value_or(QString());
    env.code = textMember(body, "code");
    const auto data = body.find("data");
    // Points into body, so body must outlive the envelope.
    if (data != body.end())
        env.raw = &*data;
    return env;
}

// Call only inside a catch block: with no exception in flight, the bare throw ends in
// std::terminate.
void rethrowAsBadAnswer() {
    try {
        throw;
    } catch (const ApiError &) {
        // Keeps the original kind; this handler must precede the one for std::exception, its base.
        throw;
    } catch (const std::exception &e) {
        throw ApiError(ApiError::Kind::badAnswer, QStringLiteral("响应格式错误：%1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        throw ApiError(ApiError::Kind::badAnswer, QStringLiteral("响应格式错误"));
    }
}

} // namespace tavro::detail
