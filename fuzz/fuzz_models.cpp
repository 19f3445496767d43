// Arbitrary bytes as a backend payload through every account model and its derived values.
// A ModelError is the expected refusal; anything else escaping (or a sanitizer report) is a bug.
#include "json_entry.h"
#include "model/customer.h"
#include "model/device.h"
#include "model/kyc.h"
#include "model/model_error.h"
#include "model/order.h"
#include "model/quota.h"
#include "model/quota_history.h"
#include "model/wallet.h"

#include <cstddef>
#include <cstdint>

using namespace tavro;
using nlohmann::json;

namespace {

template<typename F>
void attempt(F &&f)
{
    try {
        f();
    } catch (const ModelError &) {
    }
}

// Volatile, so the compiler must keep the writes and with them the derived values they depend on.
volatile std::size_t sink;

void touch(const QString &s) { sink = sink + std::size_t(s.size()); }

// Each model gets its own attempt, so a payload refused by one still reaches the next. Results are
// fed to touch or sink to make the derived accessors run as well as the parsing.
void convertAll(const json &j)
{
    attempt([&] {
        const auto c = Customer::fromJson(j);
        if (c.plan) {
            touch(planDisplayName(*c.plan).value_or(QString()));
            sink = sink + isHardwarePlan(*c.plan);
        }
    });
    attempt([&] { touch(LoginResult::fromJson(j).access); });
    attempt([&] {
        const auto q = Quota::fromJson(j);
        // Ratios of 0.25 and 0.75 would add 25 + 75 = 100 to the sink.
        sink = sink + std::size_t(q.usedRatio() * 100 + q.remainingRatio() * 100);
    });
    attempt([&] {
        const auto h = QuotaHistory::fromJson(j);
        sink = sink + std::size_t(h.activeDays()) + (h.etaDays(1000).has_value() ? 1 : 0);
        sink = sink + std::size_t(h.maxUsedMb() > 0);
    });
    attempt([&] {
        const auto w = Wallet::fromJson(j);
        // The inner attempt keeps one refused transaction from skipping the rest of the wallet.
        for (const auto &t : w.transactions)
            attempt([&] {
                const auto v = TxnView::fromMap(t);
                touch(v.amountText + v.typeLabel + v.createdAt + v.description);
            });
    });
    // Reads the payload itself as a transaction, so this conversion is reached even when no wallet
    // could be built from it.
    attempt([&] { touch(TxnView::fromMap(j).amountText); });
    attempt([&] {
        const auto o = OrderCard::fromJson(j);
        touch(o.statusLabel());
        sink = sink + o.isHardwareTier() + o.tierKnown();
    });
    attempt([&] { touch(KycStatus::fromJson(j).stateLabel()); });
    attempt([&] {
        const auto d = DeviceInfo::fromJson(j);
        // The date is optional, so it is converted just when present.
        if (d.assignedAt)
            sink = sink + std::size_t(d.assignedAt->toMSecsSinceEpoch());
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzJsonAndMembers(data, size, convertAll);
}
