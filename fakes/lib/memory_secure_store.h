#pragma once
// An in-memory stand-in for the encrypted store, with a journal of writes and removals and an
// optional failure, for tests of the token and device-identifier stores.
#include "platform/platform.h"
#include <QCoro/QCoroTimer>
#include <QMap>
#include <QStringList>
#include <stdexcept>

namespace tavro::fakes {

class MemorySecureStore : public platform::SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (failing)
            throw std::runtime_error("store unavailable");
        if (!values.contains(key))
            co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<> write(QString key, QString value) override {
        if (writeDelayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(writeDelayMs));
        if (failing)
            throw std::runtime_error("store unavailable");
        journal << QStringLiteral("write ") + key;
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        if (failing)
            throw std::runtime_error("store unavailable");
        journal << QStringLiteral("remove ") + key;
        values.remove(key);
        co_return;
    }

    QMap<QString, QString> values;
    QStringList journal;
    bool failing = false;
    int writeDelayMs = 0; // makes writes suspend, so overlapping callers really overlap
};

} // namespace tavro::fakes
