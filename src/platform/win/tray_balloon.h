#pragma once
#include <QString>
#include <functional>

namespace tavro::platform {
// On Windows desktop notifications are the tray icon's balloons; the tray service registers the
// function that shows one once its icon exists.
void setTrayBalloon(std::function<void(const QString &, const QString &)> show);
void showTrayBalloon(const QString &title, const QString &body);
} // namespace tavro::platform
