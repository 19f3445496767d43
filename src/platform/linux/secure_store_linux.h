#pragma once
// The Linux store's sealing: libsodium secretbox with a key from the desktop keyring (the secret
// service) when one answers, else a key file readable by the user only. The store records which
// one sealed it, so a keyring that is briefly out of reach never makes the client start over.
#include "platform/file_secure_store.h"
#include <QByteArray>
#include <memory>
#include <optional>

namespace tavro::platform {

// The desktop keyring. Its calls block (D-Bus) and only ever run off the UI thread.
class Keyring {
public:
    virtual ~Keyring() = default;
    // The stored key; an empty array when the keyring answers but holds none; nullopt when it does
    // not answer.
    virtual std::optional<QByteArray> lookup() = 0;
    virtual bool store(const QByteArray &key) = 0;
};

// keyring null: key file only.
std::shared_ptr<StoreCipher> makeSodiumCipher(std::shared_ptr<Keyring> keyring, std::function<QString()> dirProvider);

} // namespace tavro::platform
