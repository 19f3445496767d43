#pragma once
// What a screen says after an action the backend answered: the backend's own message when it sent
// one, else the screen's fixed text for success or failure.
#include <QString>

namespace tavro {

inline QString outcomeText(bool ok, const QString &msg, const QString &success, const QString &failure) {
    if (!msg.isEmpty())
        return msg;
    return ok ? success : failure;
}

} // namespace tavro
