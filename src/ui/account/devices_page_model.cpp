/*
 * Keeps the list of signed-in devices and the seat summary for the devices page, and removes
 * devices on request. A load first gets this machine's id, then asks for the list and marks the
 * local device with that id. A successful removal starts another load instead of editing the list
 * in place. Loads can therefore overlap, and a generation counter lets only the newest one write
 * its result.
 */
#include "ui/account/devices_page_model.h"
#include "api/customer_api.h"
#include "service/async.h"
#include "service/device_id.h"
#include "state/app_state.h"
#include "ui/kit/request_guard.h"

namespace tavro {

using namespace devices_page;

DevicesPageModel::DevicesPageModel(QObject *parent) : DevicesPageModel(AppState::current(), parent) {}

DevicesPageModel::DevicesPageModel(AppState *state, QObject *parent) : QObject(parent), m_state(state) {
    // Gives the page a seat summary to show before the first answer arrives.
    m_seats = seats(0, 0);
    if (state)
        detached(loadTask());
}

// The rows are handed to QML as maps, so the key names are a contract: renaming one here breaks
// the delegates that read it without a compile error.
QVariantList DevicesPageModel::devices() const {
    QVariantList out;
    for (const DeviceRow &d : m_list.devices)
        out.append(QVariantMap{{QStringLiteral("id"), d.id},           {QStringLiteral("tail"), d.tail},
                               {QStringLiteral("title"), d.title},     {QStringLiteral("windows"), d.windows},
                               {QStringLiteral("lastSeen"), d.lastSeen}, {QStringLiteral("active"), d.active},
                               {QStringLiteral("local"), d.local},     {QStringLiteral("removable"), d.removable}});
    return out;
}

QCoro::QmlTask DevicesPageModel::load() { return loadTask(); }

QCoro::Task<> DevicesPageModel::loadTask() {
    if (!m_state)
        co_return;
    QPointer self(this);
    const quint64 generation = ++m_loadGeneration; // a newer load wins over an older answer
    m_loading = true;
    m_error.clear();
    emit changed();
    std::optional<QString> localId;
    try {
        localId = co_await m_state->deviceIdStore()->getOrCreateDeviceId();
    } catch (...) {
        // The id only serves to mark a row, so failing to get it does not stop the list from
        // loading.
        localId.reset(); // no local mark on any device
    }
    if (!self || !m_state)
        co_return;
    const auto result = co_await awaitAnswer(m_state->customerApi().appDevices());
    // If load 2 starts while load 1 waits, the answer to load 1 finds 1 against 2 and is dropped.
    // It leaves m_loading set, since load 2 is still running and clears it.
    if (!self || generation != m_loadGeneration)
        co_return;
    // Both failure branches below set only the error text, so the devices from an earlier load
    // stay in place.
    m_loading = false;
    if (!result)
        m_error = kNoAnswerText;
    else if (!result->ok() || !result->hasData())
        m_error = loadFailureText(*result);
    else {
        m_list = deviceList(readAppDevices(*result->data()), localId);
        // An empty id counts as unknown, the same as a failed read.
        m_localKnown = localId.has_value() && !localId->isEmpty();
        m_seats = seats(m_list.used, m_list.limit);
    }
    emit changed();
}

QCoro::QmlTask DevicesPageModel::remove(qint64 id) { return removeTask(id); }

QCoro::Task<Outcome> DevicesPageModel::removeTask(qint64 id) {
    // Only ids that read as a positive number are ever sent.
    if (!m_state || id <= 0)
        co_return Outcome::none();
    QPointer self(this);
    const auto result = co_await awaitAnswer(m_state->customerApi().appDeviceRemove(id));
    if (!self)
        co_return Outcome::none();
    if (!result)
        co_return Outcome::say(result.noAnswer);
    const Outcome removed = Outcome::say(removalText(*result), result->ok());
    // The reload is not waited for, so the removal text can appear before the list has changed.
    // After a failure the list is left as it is.
    if (result->ok())
        detached(loadTask());
    co_return removed;
}

} // namespace tavro
