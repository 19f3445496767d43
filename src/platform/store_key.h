#pragma once
#include <QCoro/QCoroTask>
#include <QString>

namespace tavro::platform {
// Where the native store's key comes from ("secret service", "key file", DPAPI); looks the key up
// (off the UI thread) when that has not happened yet.
QCoro::Task<QString> storeKeySource();
} // namespace tavro::platform
