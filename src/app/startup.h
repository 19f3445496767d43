#pragma once
#include <QCoro/QCoroTask>
#include <QQmlApplicationEngine>
#include <memory>

namespace tavro {

// The start-up sequence after the toolkit exists: migration, the four joined initialisations,
// launch at login, error hooks, "app start", the root window and its lifecycle, then the tray without
// awaiting it.
QCoro::Task<> startUp(QQmlApplicationEngine *engine);

} // namespace tavro
