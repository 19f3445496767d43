#pragma once
// The signed-in customer (the `me` payload) and the answer of the sign-in.
#include "model/money.h"
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace tavro {

struct Customer {
    std::optional<qint64> id;
    std::optional<QString> name;
    std::optional<QString> phone;
    // Any JSON value, kept as its text form (the onboarding stage reads it).
    std::optional<QString> status;
    std::optional<QString> intendedPlan;
    std::optional<QString> plan;
    std::optional<QString> contactType;
    std::optional<QString> contactAccount;
    // Deposit in yuan; a value of another type than a number reads as nothing.
    std::optional<Money> depositPaidCny;

    static Customer fromJson(const nlohmann::json &j);
};

struct LoginResult {
    QString access;
    QString refresh;

    // `expires_in` must be an integer and an object `customer` must convert as a Customer; neither is kept.
    static LoginResult fromJson(const nlohmann::json &j);
};

// Display name of a plan code: "app_std"/"lite" -> "标准版", "app_flagship"/"pro" -> "旗舰版";
// nothing for any other code (each screen has its own fallback).
std::optional<QString> planDisplayName(const QString &code);
// "lite" and "pro" are hardware tiers; "app_std" and "app_flagship" are software tiers.
bool isHardwarePlan(const QString &code);

} // namespace tavro
