/*
 * Holds one process-wide function that shows a balloon and passes each title and body on to it;
 * until one is set, messages are dropped.
 */
#include "platform/win/tray_balloon.h"

namespace tavro::platform {
namespace {
std::function<void(const QString &, const QString &)> &slot() {
    static std::function<void(const QString &, const QString &)> f;
    return f;
}
} // namespace
void setTrayBalloon(std::function<void(const QString &, const QString &)> show) { slot() = std::move(show); }
void showTrayBalloon(const QString &title, const QString &body) {
    if (slot())
        slot()(title, body);
}
} // namespace tavro::platform
