#include "platform/platform.h"
#include <QDir>

namespace tavro::platform {
namespace {
std::optional<Platform> &slot() {
    static std::optional<Platform> p;
    return p;
}
} // namespace

Platform Platform::makeNative() {
    return Platform{makeNativeSecureStore(), makeNativeAutostart(), makeNativeNotifier()};
}

Platform &Platform::get() {
    if (!slot())
        slot() = makeNative();
    return *slot();
}

void Platform::set(Platform facilities) { slot() = std::move(facilities); }

QString joinPath(const QString &a, const QString &b) { return QDir(a).filePath(b); }

QString appDataEnv() { return qEnvironmentVariable("APPDATA"); }

} // namespace tavro::platform
