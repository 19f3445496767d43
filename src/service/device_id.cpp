/*
 * Reads the device identifier from a secure store and, when none is stored, makes a random UUID
 * and writes it. The first caller to reach creation does the write; callers arriving meanwhile
 * wait for the created() signal and take over its result or its error. An empty stored value
 * counts as missing.
 */
#include "service/device_id.h"
#include <QCoro/QCoroSignal>
#include <QRandomGenerator>
#include <array>

namespace tavro {

DeviceIdStore::DeviceIdStore(std::shared_ptr<platform::SecureStore> store, QObject *parent)
    : QObject(parent), m_store(std::move(store)) {}

platform::SecureStore &DeviceIdStore::store() const {
    return m_store ? *m_store : *platform::Platform::get().secureStore;
}

QString DeviceIdStore::genUuidV4() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    std::array<quint8, 16> b{};
    // Takes the bytes of each word from the lowest up: byte 5 is bits 8 to 15 of words[1].
    for (int i = 0; i < 16; ++i)
        b[i] = quint8(words[i / 4] >> ((i % 4) * 8));
    // Sets the version nibble to 4: 0xAB becomes 0x4B.
    b[6] = quint8((b[6] & 0x0F) | 0x40);
    // Sets the top two bits to 10, the UUID variant: 0xFF becomes 0xBF.
    b[8] = quint8((b[8] & 0x3F) | 0x80);
    static const char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += QLatin1Char('-');
        out += QLatin1Char(hex[b[i] >> 4]);
        out += QLatin1Char(hex[b[i] & 0x0F]);
    }
    return out;
}

QCoro::Task<QString> DeviceIdStore::getOrCreateDeviceId() {
    const auto stored = co_await store().read(QString::fromLatin1(kKey));
    if (stored && !stored->isEmpty())
        co_return *stored;
    co_return co_await create();
}

QCoro::Task<std::optional<QString>> DeviceIdStore::existingDeviceId() {
    const auto stored = co_await store().read(QString::fromLatin1(kKey));
    if (stored && !stored->isEmpty())
        co_return stored;
    co_return std::nullopt;
}

// Two overlapping first calls would otherwise each write their own identifier, and the first
// caller would go on using one that the store no longer holds.
QCoro::Task<QString> DeviceIdStore::create() {
    if (m_creating) {
        co_await qCoro(this, &DeviceIdStore::created);
        // No value after the signal means the write failed; the waiter throws the same message.
        if (!m_created)
            throw std::runtime_error(m_createError.toStdString());
        co_return *m_created;
    }
    m_creating = true;
    m_created.reset();
    const QString id = genUuidV4();
    try {
        co_await store().write(QString::fromLatin1(kKey), id);
        // Set only after the write succeeded, so waiters never get an identifier that was not
        // stored.
        m_created = id;
    } catch (const std::exception &e) {
        m_createError = QString::fromUtf8(e.what());
        // Cleared before the signal, so a call made in response starts a new attempt instead of
        // waiting for a signal already sent.
        m_creating = false;
        emit created();
        throw;
    }
    m_creating = false;
    emit created();
    co_return id;
}

} // namespace tavro
