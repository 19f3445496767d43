// Arbitrary bytes as a connection profile, egress identity and exit verification answer.
// A ModelError is the expected refusal; anything else escaping (or a sanitizer report) is a bug.
#include "json_entry.h"
#include "model/model_error.h"
#include "model/profile.h"

#include <cstddef>
#include <cstdint>

using namespace tavro;
using nlohmann::json;

namespace {

volatile std::size_t sink;

void touch(const QString &s) { sink = sink + std::size_t(s.size()); }

void convertAll(const json &j)
{
    try {
        const auto p = ConnectionProfile::fromJson(j);
        sink = sink + p.hasHandshake();
        touch(p.realityText("publicKey"));
        touch(p.realityText("shortId"));
        if (p.egressIdentity)
            touch(p.egressIdentity->locationLabel());
    } catch (const ModelError &) {
    }
    try {
        const auto e = EgressIdentity::fromJson(j);
        sink = sink + e.hasLocation();
        touch(e.locationLabel());
    } catch (const ModelError &) {
    }
    sink = sink + VerifyEgressAnswer::fromJson(j).match;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzJsonAndMembers(data, size, convertAll);
}
