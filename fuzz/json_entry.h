#pragma once
// Shared entry of the model fuzz targets: parse the bytes as JSON (malformed input is not a
// finding) and convert the value and each of its members, since payloads often sit one level down.
#include <nlohmann/json.hpp>
#include <cstddef>
#include <cstdint>

template <typename Convert>
int fuzzJsonAndMembers(const uint8_t *data, size_t size, Convert convertAll) {
    const nlohmann::json j = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded())
        return 0;
    convertAll(j);
    if (j.is_object() || j.is_array())
        for (const auto &member : j)
            convertAll(member);
    return 0;
}
