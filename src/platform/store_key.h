#pragma once
#include <QString>

namespace tavro::platform {
// Where the store's key came from ("secret service", "key file", DPAPI); empty before first use.
QString storeKeySource();
} // namespace tavro::platform
