/*
 * Holds the process-wide Platform and notice sink in function-local statics, created on first use
 * whatever the order of static initialisation. get() builds the native facilities lazily, so a
 * set() made before it keeps them from being built.
 */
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

namespace {
NoticeSink &sinkSlot() {
    static NoticeSink sink;
    return sink;
}
} // namespace

void setNoticeSink(NoticeSink sink) { sinkSlot() = std::move(sink); }

// Until a sink is set, notices go to Qt's warning log.
void notice(const QString &tag, const QString &message) {
    if (sinkSlot())
        sinkSlot()(tag, message);
    else
        qWarning("%s \u00B7 %s", qPrintable(tag), qPrintable(message));
}

} // namespace tavro::platform
