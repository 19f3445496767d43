// Windows: the guard's filters (wfp_filters.h) in a WFP sublayer of our own, replaced in one
// transaction and read back. Everything is persistent, so the filters hold when the client dies
// and after a reboot, until the client clears them.
#include "platform/firewall_guard.h"
#include "platform/platform.h"
#include "platform/wfp_filters.h"
#include <QDir>
#include <QStringList>
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>
#include <fwpmu.h>
#include <iphlpapi.h>
#include <netioapi.h>

namespace tavro::platform {
namespace {
// Ours, made once for this product; never reuse them for anything else.
constexpr GUID kProviderKey{0xf688c543, 0x8ed3, 0x4bd3, {0xa8, 0x12, 0x82, 0xba, 0x34, 0x05, 0x2b, 0x3f}};
// Ownership is decided by this key alone: listOurs() picks filters by it, and deletion and status
// build on that. Persistent filters added under another value would no longer be found or removed.
constexpr GUID kSubLayerKey{0x8e27fd13, 0xb99d, 0x4e2d, {0x92, 0xc1, 0xba, 0xe7, 0x98, 0xe7, 0x16, 0x43}};

// The layer and condition identifiers Microsoft documents for fwpmu.h; the mingw-w64 headers do
// not carry them.
constexpr GUID kLayerConnectV4{0xc38d57d1, 0x05a7, 0x4c33, {0x90, 0x4f, 0x7f, 0xbc, 0xee, 0xe6, 0x0e, 0x82}};
constexpr GUID kLayerConnectV6{0x4a72393b, 0x319f, 0x44bc, {0x84, 0xc3, 0xba, 0x54, 0xdc, 0xb3, 0xb6, 0xb4}};
constexpr GUID kLayerRecvAcceptV4{0xe1cd9fe7, 0xf4b5, 0x4273, {0x96, 0xc0, 0x59, 0x2e, 0x48, 0x7b, 0x86, 0x50}};
constexpr GUID kLayerRecvAcceptV6{0xa3b42c97, 0x9f04, 0x4672, {0xb8, 0x7e, 0xce, 0xe9, 0xc4, 0x83, 0x25, 0x7f}};
constexpr GUID kConditionFlags{0x632ce23b, 0x5167, 0x435c, {0x86, 0xd7, 0xe9, 0x03, 0x68, 0x4a, 0xa8, 0x0c}};
constexpr GUID kConditionLocalInterface{0x4cd62a49, 0x59c3, 0x4969, {0xb7, 0xf3, 0xbd, 0xa5, 0xd3, 0x28, 0x90, 0xa4}};
constexpr GUID kConditionAppId{0xd78e1e87, 0x8644, 0x4ea5, {0x94, 0x37, 0xd8, 0x09, 0xec, 0xef, 0xc9, 0x71}};
constexpr GUID kConditionProtocol{0x3971ef2b, 0x623e, 0x4f9a, {0x8c, 0xb1, 0x6e, 0x79, 0xb8, 0x06, 0xb9, 0xa7}};
constexpr GUID kConditionRemoteAddress{0xb235ae9a, 0x1d64, 0x49b8, {0xa4, 0x4c, 0x5f, 0xf3, 0xd9, 0x09, 0x50, 0x45}};
constexpr GUID kConditionRemotePort{0xc35a604d, 0xd22b, 0x4e1a, {0x91, 0xb4, 0x68, 0xf6, 0x74, 0xee, 0x67, 0x4b}};
// Also the ICMP type at the ALE layers.
constexpr GUID kConditionLocalPort{0x0c1ba1af, 0x5765, 0x453f, {0xaf, 0x22, 0xa8, 0xf7, 0x91, 0xac, 0x77, 0x5b}};

// FWPM_PROVIDER_FLAG_PERSISTENT, FWPM_SUBLAYER_FLAG_PERSISTENT and FWPM_FILTER_FLAG_PERSISTENT
// share this value; like FWPM_FILTER_FLAG_CLEAR_ACTION_RIGHT they are missing from mingw-w64.
constexpr UINT32 kPersistent = 0x1;
constexpr UINT32 kClearActionRight = 0x8;
constexpr UINT16 kSubLayerWeight = 0xFFFF; // looked at before every other sublayer

// Serves two purposes: layerKey() translates through it, and listOurs() visits exactly these
// layers. A layer that filters() uses but this table lacks would be neither read back nor deleted.
const std::vector<std::pair<wfp::Layer, GUID>> kLayers{{wfp::Layer::connectV4, kLayerConnectV4},
                                                       {wfp::Layer::connectV6, kLayerConnectV6},
                                                       {wfp::Layer::recvAcceptV4, kLayerRecvAcceptV4},
                                                       {wfp::Layer::recvAcceptV6, kLayerRecvAcceptV6}};

GUID layerKey(wfp::Layer layer) {
    for (const auto &[l, key] : kLayers)
        if (l == layer)
            return key;
    // Not reached for the four layers of the enumeration, which all stand in the table; it only
    // gives the function a value on every path.
    return kLayerConnectV4;
}

// Pads to eight digits, so code 5 is logged as 0x00000005.
QString hex(DWORD code) { return QStringLiteral("0x%1").arg(code, 8, 16, QLatin1Char('0')); }

void fail(const QString &what, DWORD code) {
    notice(QStringLiteral("guard"), QStringLiteral("WFP %1 failed: %2").arg(what, hex(code)));
}

// The FWP_E_ codes are HRESULTs, negative as signed numbers, while the Fwpm functions return an
// unsigned DWORD; the cast makes both sides the same type.
bool is(DWORD code, HRESULT expected) { return code == static_cast<DWORD>(expected); }

// What each filter of ours carries in its description: the mode and the digest of its policy.
QString marker(const guard::Policy &policy) {
    // statusNow() splits this text at spaces and wants exactly three words, so neither the mode
    // name nor the digest may contain a space. The format has to change in both places together,
    // and filters already stored keep the text they were added with.
    return QStringLiteral("tavro-guard %1 %2").arg(guard::modeName(policy.mode), policy.digest());
}

// Owns one session with the filtering engine. The constructor reports a failed open through the
// log and does not throw, so callers must check ok() before they use handle().
class Engine {
public:
    Engine() {
        FWPM_SESSION0 session{};
        // Not FWPM_SESSION_FLAG_DYNAMIC: what we add must outlive this handle and this process.
        session.flags = 0;
        // Wait at most five seconds for another session's transaction to end, then fail instead of
        // hanging the caller.
        session.txnWaitTimeoutInMSec = 5000;
        m_error = FwpmEngineOpen0(nullptr, RPC_C_AUTHN_WINNT, nullptr, &session, &m_handle);
        if (m_error != ERROR_SUCCESS)
            fail(QStringLiteral("engine open"), m_error);
    }
    ~Engine() {
        if (m_handle)
            FwpmEngineClose0(m_handle);
    }
    // A copy would close the same handle twice.
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;
    bool ok() const { return m_error == ERROR_SUCCESS && m_handle; }
    HANDLE handle() const { return m_handle; }

private:
    HANDLE m_handle = nullptr;
    DWORD m_error = ERROR_SUCCESS;
};

// Aborted unless committed: a half-made change never reaches the engine.
class Transaction {
public:
    // The Engine whose handle is passed in must outlive this object, because the destructor may
    // still abort through that handle.
    explicit Transaction(HANDLE engine) : m_engine(engine) {
        const DWORD r = FwpmTransactionBegin0(engine, 0);
        m_open = r == ERROR_SUCCESS;
        if (!m_open)
            fail(QStringLiteral("transaction begin"), r);
    }
    ~Transaction() {
        if (m_open)
            FwpmTransactionAbort0(m_engine);
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    bool open() const { return m_open; }
    bool commit() {
        // Cleared before the call, so the destructor makes no abort call once a commit has been
        // tried, whatever its result.
        m_open = false;
        const DWORD r = FwpmTransactionCommit0(m_engine);
        if (r != ERROR_SUCCESS)
            fail(QStringLiteral("transaction commit"), r);
        return r == ERROR_SUCCESS;
    }

private:
    HANDLE m_engine;
    bool m_open = false;
};

// Owns the application id WFP uses to recognise a program, a blob allocated by the API and
// released with FwpmFreeMemory0. Conditions point into the blob without copying it, so the object
// must live until the filters that name it have been added.
class AppId {
public:
    explicit AppId(const QString &program) {
        // Qt paths use forward slashes; the lookup gets the native spelling.
        const std::wstring path = QDir::toNativeSeparators(program).toStdWString();
        const DWORD r = FwpmGetAppIdFromFileName0(path.c_str(), &m_blob);
        if (r != ERROR_SUCCESS) {
            // A null blob is how failure is passed on: applyNow() gives up on it, and addFilter()
            // refuses to build the filter.
            m_blob = nullptr;
            fail(QStringLiteral("app id of a program"), r);
        }
    }
    ~AppId() {
        if (m_blob)
            FwpmFreeMemory0(reinterpret_cast<void **>(&m_blob));
    }
    AppId(const AppId &) = delete;
    AppId &operator=(const AppId &) = delete;
    FWP_BYTE_BLOB *blob() const { return m_blob; }

private:
    FWP_BYTE_BLOB *m_blob = nullptr;
};

// A copy of the few facts needed from an enumerated filter. The strings are QStrings of our own
// because the engine's entries are freed after each batch.
struct Listed {
    UINT64 id = 0;
    wfp::Layer layer = wfp::Layer::connectV4;
    QString name;
    QString description;
};

// Every filter in our sublayer, whoever added it; nullopt when the engine could not be read.
std::optional<std::vector<Listed>> listOurs(HANDLE engine) {
    std::vector<Listed> out;
    for (const auto &[layer, key] : kLayers) {
        // The template can narrow by layer but has no field for a sublayer, hence one enumeration
        // per layer and the key comparison in the loop below.
        FWPM_FILTER_ENUM_TEMPLATE0 query{};
        query.layerKey = key;
        // The template carries no conditions, so nothing restricts the match within the layer.
        query.enumType = FWP_FILTER_ENUM_OVERLAPPING;
        // All bits set: permits and blocks are both returned.
        query.actionMask = 0xFFFFFFFF;
        HANDLE cursor = nullptr;
        DWORD r = FwpmFilterCreateEnumHandle0(engine, &query, &cursor);
        if (r != ERROR_SUCCESS) {
            fail(QStringLiteral("filter enumeration"), r);
            return std::nullopt;
        }
        constexpr UINT32 kBatch = 256;
        // A batch smaller than requested is the last one. With 300 filters at a layer the calls
        // return 256 and 44 and the loop ends; with exactly 256 a second call returning 0 ends it.
        for (;;) {
            FWPM_FILTER0 **entries = nullptr;
            UINT32 count = 0;
            r = FwpmFilterEnum0(engine, cursor, kBatch, &entries, &count);
            // Leaves only the loop, so the enumeration handle is still destroyed before the error
            // is reported below.
            if (r != ERROR_SUCCESS)
                break;
            for (UINT32 i = 0; i < count; ++i) {
                const FWPM_FILTER0 &f = *entries[i];
                // Filters of the system and of other products share these layers. Dropping this
                // test would put them on the list that deleteOurFilters() deletes from.
                if (!IsEqualGUID(f.subLayerKey, kSubLayerKey))
                    continue;
                // The filter's name and description may be null and are then kept as empty
                // strings.
                out.push_back({f.filterId, layer,
                               f.displayData.name ? QString::fromWCharArray(f.displayData.name) : QString(),
                               f.displayData.description ? QString::fromWCharArray(f.displayData.description)
                                                         : QString()});
            }
            // One call releases the array together with the filters it points to, so no entry may
            // be used after it.
            if (entries)
                FwpmFreeMemory0(reinterpret_cast<void **>(&entries));
            if (count < kBatch)
                break;
        }
        FwpmFilterDestroyEnumHandle0(engine, cursor);
        if (r != ERROR_SUCCESS) {
            fail(QStringLiteral("filter enumeration"), r);
            return std::nullopt;
        }
    }
    return out;
}

// Works on the caller's session and must run inside its transaction, so that a failure halfway
// leaves the old filters as they were. An unreadable list counts as failure: going on without it
// could leave stale filters beside new ones.
bool deleteOurFilters(HANDLE engine) {
    const auto listed = listOurs(engine);
    if (!listed)
        return false;
    for (const Listed &f : *listed) {
        const DWORD r = FwpmFilterDeleteById0(engine, f.id);
        // A filter that vanished since the listing is already in the wanted state.
        if (r != ERROR_SUCCESS && !is(r, FWP_E_FILTER_NOT_FOUND)) {
            fail(QStringLiteral("filter delete"), r);
            return false;
        }
    }
    return true;
}

// Creates what is missing and leaves an existing provider or sublayer as it is, so changed names,
// flags or weight do not reach a machine that already has them until clearNow() has removed both.
bool ensureProviderAndSubLayer(HANDLE engine) {
    // Non-const strings, because the display data fields take pointers to writable characters.
    // They must stay alive until the add calls return.
    std::wstring name = L"Tavro Valdor guard";
    std::wstring description = L"Holds traffic to the tunnel while Tavro Valdor connects";
    GUID providerKey = kProviderKey;

    FWPM_PROVIDER0 *provider = nullptr;
    // The lookup serves only as an existence test, yet it allocates a result that has to be freed.
    // Any failure leads to the add, whose own error is then the one reported.
    if (FwpmProviderGetByKey0(engine, &providerKey, &provider) == ERROR_SUCCESS) {
        FwpmFreeMemory0(reinterpret_cast<void **>(&provider));
    } else {
        FWPM_PROVIDER0 p{};
        p.providerKey = kProviderKey;
        p.displayData.name = name.data();
        p.displayData.description = description.data();
        p.flags = kPersistent;
        const DWORD r = FwpmProviderAdd0(engine, &p, nullptr);
        if (r != ERROR_SUCCESS) {
            fail(QStringLiteral("provider add"), r);
            return false;
        }
    }

    GUID subLayerKey = kSubLayerKey;
    FWPM_SUBLAYER0 *subLayer = nullptr;
    if (FwpmSubLayerGetByKey0(engine, &subLayerKey, &subLayer) == ERROR_SUCCESS) {
        FwpmFreeMemory0(reinterpret_cast<void **>(&subLayer));
        return true;
    }
    FWPM_SUBLAYER0 s{};
    s.subLayerKey = kSubLayerKey;
    s.displayData.name = name.data();
    s.displayData.description = description.data();
    s.flags = kPersistent;
    // The sublayer refers to the provider by key, which is why the provider is made first. The
    // pointer is to a local that lives until the add call below.
    s.providerKey = &providerKey;
    s.weight = kSubLayerWeight;
    const DWORD r = FwpmSubLayerAdd0(engine, &s, nullptr);
    if (r != ERROR_SUCCESS)
        fail(QStringLiteral("sublayer add"), r);
    return r == ERROR_SUCCESS;
}

using AppIds = std::map<QString, std::unique_ptr<AppId>>;

// The filters carry no provider key: BFE disables at its start the filters of a provider without
// a Windows service, and ours must hold from boot on.
DWORD addFilter(HANDLE engine, const wfp::FilterSpec &want, const AppIds &apps, const std::wstring &description) {
    // Conditions hold pointers to 64-bit numbers and to address structures, and these containers
    // own the values until FwpmFilterAdd0 returns. A deque keeps its elements in place when it
    // grows at the end; a vector could move them and leave earlier pointers dangling.
    std::deque<UINT64> numbers;
    std::deque<FWP_V4_ADDR_AND_MASK> v4;
    std::deque<FWP_V6_ADDR_AND_MASK> v6;
    std::vector<FWPM_FILTER_CONDITION0> conditions;
    for (const wfp::Condition &c : want.conditions) {
        FWPM_FILTER_CONDITION0 w{};
        w.matchType = FWP_MATCH_EQUAL;
        switch (c.field) {
        case wfp::Condition::Field::loopback:
            w.fieldKey = kConditionFlags;
            // The flags field may carry other bits as well, so only the loopback bit is tested; an
            // equality match would demand that no other flag is set.
            w.matchType = FWP_MATCH_FLAGS_ALL_SET;
            w.conditionValue.type = FWP_UINT32;
            w.conditionValue.uint32 = FWP_CONDITION_FLAG_IS_LOOPBACK;
            break;
        case wfp::Condition::Field::interfaceLuid:
            w.fieldKey = kConditionLocalInterface;
            w.conditionValue.type = FWP_UINT64;
            // A 64-bit value travels by pointer, unlike the 8, 16 and 32-bit ones, which sit in
            // the condition itself.
            w.conditionValue.uint64 = &numbers.emplace_back(c.number);
            break;
        case wfp::Condition::Field::program: {
            const auto app = apps.find(c.program);
            // Fails the whole filter. Skipping just this condition would widen a permit meant for
            // one program to every program.
            if (app == apps.end() || !app->second->blob())
                return ERROR_FILE_NOT_FOUND;
            w.fieldKey = kConditionAppId;
            w.conditionValue.type = FWP_BYTE_BLOB_TYPE;
            w.conditionValue.byteBlob = app->second->blob();
            break;
        }
        case wfp::Condition::Field::protocol:
            w.fieldKey = kConditionProtocol;
            w.conditionValue.type = FWP_UINT8;
            w.conditionValue.uint8 = UINT8(c.number);
            break;
        case wfp::Condition::Field::remoteAddress:
            w.fieldKey = kConditionRemoteAddress;
            if (c.address.protocol() == QAbstractSocket::IPv6Protocol) {
                FWP_V6_ADDR_AND_MASK &a = v6.emplace_back();
                const Q_IPV6ADDR bytes = c.address.toIPv6Address();
                // The sixteen bytes are copied in network order, the form in which both Qt and WFP
                // keep an IPv6 address.
                std::copy(std::begin(bytes.c), std::end(bytes.c), std::begin(a.addr));
                a.prefixLength = UINT8(c.prefixLength);
                w.conditionValue.type = FWP_V6_ADDR_MASK;
                w.conditionValue.v6AddrMask = &a;
            } else {
                FWP_V4_ADDR_AND_MASK &a = v4.emplace_back();
                a.addr = c.address.toIPv4Address(); // host byte order, as WFP wants it
                // Prefix 24 shifts by 8 and gives 0xFFFFFF00; prefix 32 shifts by 0 and keeps all
                // bits. Prefix 0 is handled apart because shifting a 32-bit value by 32 is
                // undefined in C++. The min() keeps the shift count from going negative.
                a.mask = c.prefixLength <= 0 ? 0 : UINT32(0xFFFFFFFFu << (32 - std::min(c.prefixLength, 32)));
                w.conditionValue.type = FWP_V4_ADDR_MASK;
                w.conditionValue.v4AddrMask = &a;
            }
            break;
        case wfp::Condition::Field::remotePort:
            w.fieldKey = kConditionRemotePort;
            w.conditionValue.type = FWP_UINT16;
            w.conditionValue.uint16 = UINT16(c.number);
            break;
        case wfp::Condition::Field::localPort:
        // The ICMP type shares the local port's key and 16-bit width, so type 135 is passed as if
        // it were port 135; the filter's protocol condition tells the two apart.
        case wfp::Condition::Field::icmpType:
            w.fieldKey = kConditionLocalPort;
            w.conditionValue.type = FWP_UINT16;
            w.conditionValue.uint16 = UINT16(c.number);
            break;
        }
        conditions.push_back(w);
    }

    // Writable copies for the display data, alive until the add call at the end.
    std::wstring name = want.name.toStdWString();
    std::wstring text = description;
    const bool block = want.action == wfp::Action::block;
    FWPM_FILTER0 f{};
    f.displayData.name = name.data();
    f.displayData.description = text.data();
    // A block of ours must not be undone by a permit in a sublayer looked at later.
    f.flags = kPersistent | (block ? kClearActionRight : 0);
    f.layerKey = layerKey(want.layer);
    f.subLayerKey = kSubLayerKey;
    // An 8-bit weight is read as a range from 0 to 15, and the engine orders filters within a
    // range itself. Relative order is therefore guaranteed only between different weights.
    f.weight.type = FWP_UINT8;
    f.weight.uint8 = want.weight;
    f.numFilterConditions = UINT32(conditions.size());
    // Without conditions the filter matches everything at its layer, which is what the final block
    // relies on.
    f.filterCondition = conditions.empty() ? nullptr : conditions.data();
    f.action.type = block ? FWP_ACTION_BLOCK : FWP_ACTION_PERMIT;
    UINT64 id = 0;
    return FwpmFilterAdd0(engine, &f, nullptr, &id);
}

// The same filters as asked, compared by layer, name and the policy each carries.
bool readsBackAs(const std::vector<Listed> &listed, const QList<wfp::FilterSpec> &planned, const QString &mark) {
    // Both sides are sorted because the engine lists in an order of its own. Duplicates are kept
    // on purpose: two IPv4 servers give two equal lines, and both must be found. Weights and
    // conditions are not compared directly.
    QStringList expected, found;
    for (const wfp::FilterSpec &s : planned)
        expected << wfp::layerName(s.layer) + QLatin1Char('|') + s.name + QLatin1Char('|') + mark;
    for (const Listed &l : listed)
        found << wfp::layerName(l.layer) + QLatin1Char('|') + l.name + QLatin1Char('|') + l.description;
    expected.sort();
    found.sort();
    return expected == found;
}

// Keeps no state between calls: each operation opens its own Engine, and what is in force is read
// from the filtering engine. A new instance after a restart therefore sees the filters an earlier
// process left.
class WfpFirewallGuard final : public FirewallGuard {
public:
    // Synchronous: each call is a local RPC to the filtering engine and returns at once unless
    // another writer holds the engine (then at most the session's transaction wait).
    QCoro::Task<bool> apply(guard::Policy policy) override {
        // Mode none plans no filters, so it is served by clear(), which also removes the sublayer
        // and provider.
        if (policy.mode == guard::Mode::none) {
            const bool cleared = co_await clear();
            co_return cleared;
        }
        co_return applyNow(policy);
    }

    QCoro::Task<bool> clear() override { co_return clearNow(); }

    QCoro::Task<GuardStatus> status() override { co_return statusNow(); }

private:
    // Replaces the filters in force with those of `policy` and returns true only when the
    // read-back agrees. Every failure before the commit leaves the previous filters untouched.
    static bool applyNow(const guard::Policy &policy) {
        const QList<wfp::FilterSpec> planned = wfp::filters(policy);
        AppIds apps;
        // Application ids are resolved once per program, before the engine is opened. A program
        // used by many endpoint permits needs one lookup, and a failed lookup ends the call
        // without any transaction.
        for (const wfp::FilterSpec &s : planned)
            for (const wfp::Condition &c : s.conditions)
                if (c.field == wfp::Condition::Field::program && !apps.count(c.program))
                    apps.emplace(c.program, std::make_unique<AppId>(c.program));
        for (const auto &[program, app] : apps)
            if (!app->blob())
                return false;

        // Declared before the transaction so that it is destroyed after it: the abort needs an
        // open handle.
        Engine engine;
        if (!engine.ok())
            return false;
        const QString mark = marker(policy);
        {
            // Deleting and adding in one transaction leaves no moment in which the old filters are
            // gone and the new ones not yet active. Each early return in this block aborts through
            // the destructor.
            Transaction txn(engine.handle());
            if (!txn.open() || !deleteOurFilters(engine.handle()) || !ensureProviderAndSubLayer(engine.handle()))
                return false;
            const std::wstring description = mark.toStdWString();
            for (const wfp::FilterSpec &s : planned) {
                const DWORD r = addFilter(engine.handle(), s, apps, description);
                if (r != ERROR_SUCCESS) {
                    fail(QStringLiteral("filter add (%1, %2)").arg(s.name, wfp::layerName(s.layer)), r);
                    return false;
                }
            }
            if (!txn.commit())
                return false;
        }
        // Read after the transaction's scope has ended, so this sees the committed state. The mark
        // is part of the comparison, so filters left from another policy do not pass even when
        // their names agree.
        const auto listed = listOurs(engine.handle());
        const bool same = listed && readsBackAs(*listed, planned, mark);
        if (!same)
            notice(QStringLiteral("guard"), QStringLiteral("WFP read-back differs from the policy applied"));
        // False here does not undo anything: the commit has already happened, and the new filters
        // stay in place.
        return same;
    }

    // Removes filters, sublayer and provider in one transaction. Objects that are already gone
    // count as removed, so clearing twice succeeds both times.
    static bool clearNow() {
        Engine engine;
        if (!engine.ok())
            return false;
        {
            Transaction txn(engine.handle());
            // The filters go first because the engine refuses to delete a sublayer that is still
            // referenced; the provider comes last because the sublayer names it.
            if (!txn.open() || !deleteOurFilters(engine.handle()))
                return false;
            GUID subLayerKey = kSubLayerKey;
            DWORD r = FwpmSubLayerDeleteByKey0(engine.handle(), &subLayerKey);
            if (r != ERROR_SUCCESS && !is(r, FWP_E_SUBLAYER_NOT_FOUND)) {
                fail(QStringLiteral("sublayer delete"), r);
                return false;
            }
            GUID providerKey = kProviderKey;
            r = FwpmProviderDeleteByKey0(engine.handle(), &providerKey);
            if (r != ERROR_SUCCESS && !is(r, FWP_E_PROVIDER_NOT_FOUND)) {
                fail(QStringLiteral("provider delete"), r);
                return false;
            }
            if (!txn.commit())
                return false;
        }
        const auto listed = listOurs(engine.handle());
        // True needs a listing that worked and found nothing; an unreadable engine is not reported
        // as cleared.
        return listed && listed->empty();
    }

    // Recovers mode and digest from the descriptions alone, with no record kept by the client. A
    // failed open or listing gives the same default status as an empty sublayer.
    static GuardStatus statusNow() {
        Engine engine;
        if (!engine.ok())
            return {};
        const auto listed = listOurs(engine.handle());
        if (!listed || listed->empty())
            return {};
        const QString description = listed->front().description;
        // applyNow() writes one mark on all filters of a policy, so differing descriptions mean
        // the set does not come from a single apply.
        const bool agree = std::all_of(listed->begin(), listed->end(),
                                       [&](const Listed &l) { return l.description == description; });
        // A mark splits into the tag, the mode name and the digest. A different word count or tag
        // gives no mode, and the set is then treated as unknown below.
        const QStringList words = description.split(QLatin1Char(' '));
        const auto mode = words.size() == 3 && words[0] == QLatin1String("tavro-guard")
                              ? guard::modeFromName(words[1])
                              : std::nullopt;
        // Filters of ours that do not tell one policy still hold traffic: call them blocked, so
        // that the client replaces or removes them rather than taking them for nothing.
        if (!agree || !mode || *mode == guard::Mode::none)
            return {guard::Mode::blocked, QString()};
        return {*mode, words[2]};
    }
};
} // namespace

std::shared_ptr<FirewallGuard> makeNativeFirewallGuard() { return std::make_shared<WfpFirewallGuard>(); }

// Looks up an adapter by its alias, the name shown for the connection. 0 means there is no such
// adapter at the moment; in a policy's tunLuid the same value makes filters() leave out the tunnel
// permit.
quint64 tunnelInterfaceLuid(const QString &name) {
    NET_LUID luid{};
    const std::wstring alias = name.toStdWString();
    if (ConvertInterfaceAliasToLuid(alias.c_str(), &luid) != NO_ERROR)
        return 0;
    return luid.Value;
}

} // namespace tavro::platform
