#pragma once
// The device's stable identifier: a random UUID v4 made once and kept in the encrypted store.
#include "platform/platform.h"
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace tavro {

class DeviceIdStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kKey = "tavro_device_id";

    // store null: the platform's secure store, looked up on each call.
    explicit DeviceIdStore(std::shared_ptr<platform::SecureStore> store = {}, QObject *parent = nullptr);

    // The stored identifier, made and stored on first use. Overlapping first calls share one
    // identifier. Store failures are raised.
    QCoro::Task<QString> getOrCreateDeviceId();
    // The stored identifier if there is one; never makes one (a support ticket only quotes it).
    QCoro::Task<std::optional<QString>> existingDeviceId();

signals:
    void created();

private:
    static QString genUuidV4(); // 16 bytes from the system CSPRNG
    QCoro::Task<QString> create();
    platform::SecureStore &store() const;

    std::shared_ptr<platform::SecureStore> m_store;
    bool m_creating = false;
    std::optional<QString> m_created;
    QString m_createError;
};

} // namespace tavro
