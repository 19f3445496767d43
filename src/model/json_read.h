#pragma once
// Typed reads of one key of a JSON object, shared by the models. Absent and null read as nullopt;
// any other value of the wrong type throws ModelError naming the key.
#include "model/model_error.h"
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace tavro::jsonread {

using json = nlohmann::json;

// Throws ModelError unless j is an object; `what` names the record for the message.
void requireObject(const json &j, const char *what);

// The value under key, or nullptr when absent.
const json *find(const json &obj, const char *key);
// The value under key, or nullptr when absent or null (or when obj is no object).
const json *present(const json &obj, const char *key);

std::optional<QString> optString(const json &obj, const char *key);
std::optional<qint64> optInt(const json &obj, const char *key);
// Integers are accepted as reals; texts are not.
std::optional<double> optNum(const json &obj, const char *key);
std::optional<bool> optBool(const json &obj, const char *key);
// Present values are type-checked and then dropped.
void checkString(const json &obj, const char *key);

QString stringOr(const json &obj, const char *key, const QString &fallback = {});
qint64 intOr(const json &obj, const char *key, qint64 fallback);
double numOr(const json &obj, const char *key, double fallback);
bool boolOr(const json &obj, const char *key, bool fallback);

// Text form of any value: a string as is, null as "", anything else as compact JSON (1, 1.5,
// true, [1,2]). Never throws.
QString textForm(const json &v);
// textForm of the value under key; nullopt when absent or null.
std::optional<QString> optText(const json &obj, const char *key);

// Type name as shown in error messages.
std::string typeName(const json &v);

// The text form of `key`'s value; "" when absent or null.
QString textAt(const json &object, const char *key);

// Leniently read counts and flags, for lists the backend has sent with numbers as text and flags as
// 1 or "true". An integer unchanged, another number truncated toward zero, anything else its text
// form read as a decimal integer; 0 when that fails or the value is absent.
qint64 lenientInt(const json *value);
// The boolean true, the number 1, or a value whose text form is "1" or "true".
bool lenientFlag(const json *value);

} // namespace tavro::jsonread
