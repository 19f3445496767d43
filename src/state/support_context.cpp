/*
 * Gathers what a support report needs from the live application state: a one-line environment
 * text, and the list of secret strings a log export has to keep out. Both coroutines take the
 * state as a QPointer and test it again after each group of awaits, because it may be destroyed
 * while they are suspended. A storage read that throws costs only the values still to be read in
 * its block; the rest is collected all the same.
 */
#include "state/support_context.h"
#include "api/token_storage.h"
#include "build_config.h"
#include "service/device_id.h"
#include "service/diagnosis/support_snapshot.h"
#include "state/app_state.h"
#include <QCoreApplication>

namespace tavro::support {

QCoro::Task<QString> snapshot(QPointer<AppState> state, std::vector<DiagStep> steps) {
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QString::fromLatin1(BuildConfig::kVersion);
    QString tail;
    try {
        if (state) {
            const auto ids = state->deviceIdStore();
            // Quoted if there is one; a report never makes a device identifier.
            const std::optional<QString> id = co_await ids->existingDeviceId();
            if (id)
                tail = SupportSnapshot::deviceTail(*id);
        }
    } catch (...) {
        // The snapshot is still built after a failed read, just without a device tail.
        tail.clear();
    }
    if (!state)
        co_return QString();
    std::optional<QString> lineNo;
    // What is loaded now; no fetch of its own.
    if (const auto &device = state->myDevice().value())
        lineNo = device->lineNo;
    const EgressVerdict verdict = state->connectionService().egressVerdict();
    co_return SupportSnapshot::build(version, tail, steps, lineNo, verdict);
}

QCoro::Task<QStringList> heldSecrets(QPointer<AppState> state) {
    QStringList secrets;
    if (!state)
        co_return secrets;
    // Drops absent and empty values, so the list holds only real text.
    const auto keep = [&secrets](const std::optional<QString> &value) {
        if (value && !value->isEmpty())
            secrets << *value;
    };
    try {
        const auto tokens = state->tokenStorage();
        // Kept before the refresh token is read, so that a throw from the second read does not
        // lose the first token.
        const std::optional<QString> access = co_await tokens->readAccess();
        keep(access);
        const std::optional<QString> refresh = co_await tokens->readRefresh();
        keep(refresh);
    } catch (...) {
    }
    if (!state)
        co_return secrets;
    try {
        const auto ids = state->deviceIdStore();
        const std::optional<QString> id = co_await ids->existingDeviceId();
        keep(id);
    } catch (...) {
    }
    if (!state)
        co_return secrets;
    // Takes the service only if it already exists; collecting secrets must not bring one into
    // being.
    if (ConnectionService *service = state->connectionServiceIfCreated())
        keep(service->singboxRunner().controlSecret());
    if (const auto &me = state->me().value())
        keep(me->phone);
    co_return secrets;
}

} // namespace tavro::support
