#pragma once
// What goes to support besides the user's words: the one-line environment snapshot, and the
// secrets this client holds, which a log export must never carry.
#include "service/diagnosis/diag_step.h"
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <vector>

namespace tavro {

class AppState;

namespace support {

// Version, line number, last exit verdict, device tail (never made here), failed checks among `steps`.
QCoro::Task<QString> snapshot(QPointer<AppState> state, std::vector<DiagStep> steps);
// The sign-in tokens, the device identifier, the core's control secret and the account's phone
// number, as far as they exist; unreadable ones are left out.
QCoro::Task<QStringList> heldSecrets(QPointer<AppState> state);

} // namespace support
} // namespace tavro
