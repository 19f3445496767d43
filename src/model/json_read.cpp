/*
 * Reads single keys of a JSON object in two styles. The strict readers go through present, so
 * absent and null give nullopt, and they throw ModelError on a wrong type; the variants with a
 * fallback wrap them and so still throw. The lenient readers take a pointer straight from find,
 * which may be null, and turn whatever they can't read into 0 or false. Both styles share textForm
 * for values of mixed type.
 */
#include "model/json_read.h"
#include <cmath>

namespace tavro::jsonread {

std::string typeName(const json &v)
{
    switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer";
    case json::value_t::number_float: return "real";
    case json::value_t::string: return "string";
    case json::value_t::array: return "array";
    case json::value_t::object: return "object";
    case json::value_t::binary: return "binary";
    case json::value_t::discarded: return "discarded";
    }
    return "unknown";
}

void requireObject(const json &j, const char *what)
{
    if (!j.is_object())
        throw ModelError(std::string(what) + ": expected an object, found " + typeName(j));
}

const json *find(const json &obj, const char *key)
{
    // Checked first because the JSON library's own find is meant for objects; a non-object simply
    // has no keys. The returned pointer refers into obj, so it is valid only while obj lives
    // unchanged.
    if (!obj.is_object())
        return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

const json *present(const json &obj, const char *key)
{
    const json *v = find(obj, key);
    return (v && !v->is_null()) ? v : nullptr;
}

std::optional<QString> optString(const json &obj, const char *key)
{
    const json *v = present(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw ModelError(key, "string", typeName(*v));
    return QString::fromStdString(v->get_ref<const std::string &>());
}

std::optional<qint64> optInt(const json &obj, const char *key)
{
    const json *v = present(obj, key);
    if (!v)
        return std::nullopt;
    if (v->is_number_integer()) {
        // Unsigned values beyond the signed range cannot be a real amount; refuse rather than wrap.
        if (v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            throw ModelError(key, "integer in range", "integer out of range");
        return v->get<qint64>();
    }
    // Reals end up here even when whole: 5.0 throws with "expected integer, found real".
    throw ModelError(key, "integer", typeName(*v));
}

std::optional<double> optNum(const json &obj, const char *key)
{
    const json *v = present(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        throw ModelError(key, "number", typeName(*v));
    // Integers beyond 2^53 may lose their last digits in the double.
    return v->get<double>();
}

std::optional<bool> optBool(const json &obj, const char *key)
{
    const json *v = present(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        throw ModelError(key, "boolean", typeName(*v));
    return v->get<bool>();
}

QString textForm(const json &v)
{
    if (v.is_null())
        return {};
    if (v.is_string())
        return QString::fromStdString(v.get_ref<const std::string &>());
    // The replace handler substitutes invalid UTF-8; the default one would throw on it.
    return QString::fromStdString(v.dump(-1, ' ', false, json::error_handler_t::replace));
}

std::optional<QString> optText(const json &obj, const char *key)
{
    const json *v = present(obj, key);
    if (!v)
        return std::nullopt;
    return textForm(*v);
}

void checkString(const json &obj, const char *key) { (void)optString(obj, key); }

QString stringOr(const json &obj, const char *key, const QString &fallback)
{
    // The fallback covers only absent and null; a number under key still throws.
    return optString(obj, key).value_or(fallback);
}
qint64 intOr(const json &obj, const char *key, qint64 fallback) { return optInt(obj, key).value_or(fallback); }
double numOr(const json &obj, const char *key, double fallback) { return optNum(obj, key).value_or(fallback); }
bool boolOr(const json &obj, const char *key, bool fallback) { return optBool(obj, key).value_or(fallback); }

QString textAt(const json &object, const char *key) {
    const json *v = find(object, key);
    return v && !v->is_null() ? textForm(*v) : QString();
}

qint64 lenientInt(const json *value) {
    if (!value || value->is_null())
        return 0;
    if (value->is_number_integer()) {
        // Larger unsigned values would wrap to a negative count, so they read as 0.
        if (value->is_number_unsigned() && value->get<quint64>() > quint64(INT64_MAX))
            return 0;
        return value->get<qint64>();
    }
    if (value->is_number_float()) {
        // 12.7 gives 12 and -12.7 gives -12. The limit of 9.2e18 lies just under 2^63, which keeps
        // the cast to qint64 defined.
        const double d = std::trunc(value->get<double>());
        // Out of range or not finite: no count anyone sent on purpose.
        return std::isfinite(d) && std::fabs(d) < 9.2e18 ? qint64(d) : 0;
    }
    bool ok = false;
    // Text "12" gives 12, but "12.7" gives 0, since only real JSON numbers are truncated.
    // Booleans, arrays and objects also arrive here and fail to parse.
    const qint64 v = textForm(*value).toLongLong(&ok, 10);
    return ok ? v : 0;
}

bool lenientFlag(const json *value) {
    if (!value || value->is_null())
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    // Compared as a double, so 1 and 1.0 are both true while 2 is false.
    if (value->is_number())
        return value->get<double>() == 1;
    const QString text = textForm(*value);
    // The match is exact: "True" and " 1" read as false.
    return text == u"1" || text == u"true";
}

} // namespace tavro::jsonread
