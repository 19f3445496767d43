/*
 * Converts the customer record and the sign-in answer with the strict readers: a wrongly typed
 * text or integer throws ModelError and fails the whole conversion. The plan-code helpers are
 * plain lookups.
 */
#include "model/customer.h"
#include "model/json_read.h"

namespace tavro {

using namespace jsonread;

Customer Customer::fromJson(const nlohmann::json &j)
{
    requireObject(j, "Customer");
    Customer c;
    c.id = optInt(j, "id");
    c.name = optString(j, "name");
    c.phone = optString(j, "phone");
    // Takes a value of any type, so a numeric 3 becomes "3" where optString would throw.
    c.status = optText(j, "status");
    c.intendedPlan = optString(j, "intended_plan");
    c.plan = optString(j, "plan");
    c.contactType = optString(j, "contact_type");
    c.contactAccount = optString(j, "contact_account");
    // A deposit sent as text is dropped here, although Money::fromJson could parse it.
    if (const auto *d = find(j, "deposit_paid_cny"); d && d->is_number())
        c.depositPaidCny = Money::fromJson(*d);
    return c;
}

LoginResult LoginResult::fromJson(const nlohmann::json &j)
{
    requireObject(j, "LoginResult");
    LoginResult r;
    // An absent or null token reads as an empty string and raises no error.
    r.access = stringOr(j, "access");
    r.refresh = stringOr(j, "refresh");
    (void)optInt(j, "expires_in");
    if (const auto *c = find(j, "customer"); c && c->is_object())
        (void)Customer::fromJson(*c);
    return r;
}

std::optional<QString> planDisplayName(const QString &code)
{
    if (code == u"app_std" || code == u"lite")
        return QStringLiteral("标准版");
    if (code == u"app_flagship" || code == u"pro")
        return QStringLiteral("旗舰版");
    return std::nullopt;
}

bool isHardwarePlan(const QString &code) { return code == u"lite" || code == u"pro"; }

} // namespace tavro
