#include "platform/file_secure_store.h"
#include "platform/store_key.h"
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <sodium.h>
#ifdef TAVRO_HAVE_LIBSECRET
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")
#endif

namespace tavro::platform {
namespace {
constexpr char kMagic[4] = {'T', 'V', 'S', '1'};
constexpr const char *kKeyFile = "store.key";

QString &keySourceSlot() {
    static QString s;
    return s;
}

#ifdef TAVRO_HAVE_LIBSECRET
const SecretSchema *schema() {
    static const SecretSchema s = {"com.tavro.valdor.StoreKey", SECRET_SCHEMA_NONE,
                                   {{"app", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
    return &s;
}
bool secretServiceWanted() {
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && qEnvironmentVariable("TAVRO_STORE_KEY") != QLatin1String("file");
}
// Returns the key held by the secret service; nullopt when no service answers.
std::optional<QByteArray> keyFromSecretService(bool create) {
    GError *error = nullptr;
    gchar *found = secret_password_lookup_sync(schema(), nullptr, &error, "app", "tavro-valdor", nullptr);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    if (found) {
        QByteArray key = QByteArray::fromBase64(found);
        secret_password_free(found);
        if (key.size() == crypto_secretbox_KEYBYTES)
            return key;
    }
    if (!create)
        return QByteArray();
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), key.size());
    if (!secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Tavro Valdor store key",
                                    key.toBase64().constData(), nullptr, &error, "app", "tavro-valdor", nullptr)) {
        if (error)
            g_error_free(error);
        return std::nullopt;
    }
    return key;
}
#endif

std::optional<QByteArray> keyFromFile(const QString &dir, bool create) {
    const QString path = joinPath(dir, QString::fromLatin1(kKeyFile));
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray key = f.readAll();
        if (key.size() == crypto_secretbox_KEYBYTES)
            return key;
    }
    if (!create)
        return std::nullopt;
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), key.size());
    QDir().mkpath(dir);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return std::nullopt;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(key);
    if (!out.commit())
        return std::nullopt;
    return key;
}

// Secret service first; a key file readable only by the user where none runs. An existing key is
// always preferred to a new one so the store stays readable.
std::optional<QByteArray> storeKey(bool create) {
    const QString dir = supportDir();
#ifdef TAVRO_HAVE_LIBSECRET
    bool wanted = secretServiceWanted();
    if (wanted) {
        const auto k = keyFromSecretService(false);
        if (k && !k->isEmpty()) {
            keySourceSlot() = QStringLiteral("secret service");
            return k;
        }
        wanted = k.has_value(); // the service answered but holds no key yet
    }
#endif
    if (dir.isEmpty())
        return std::nullopt;
    if (auto k = keyFromFile(dir, false)) {
        keySourceSlot() = QStringLiteral("key file");
        return k;
    }
    if (!create) {
#ifdef TAVRO_HAVE_LIBSECRET
        keySourceSlot() = wanted ? QStringLiteral("secret service") : QStringLiteral("key file");
#else
        keySourceSlot() = QStringLiteral("key file");
#endif
        return std::nullopt;
    }
#ifdef TAVRO_HAVE_LIBSECRET
    if (wanted) {
        if (auto k = keyFromSecretService(true); k && !k->isEmpty()) {
            keySourceSlot() = QStringLiteral("secret service");
            return k;
        }
    }
#endif
    keySourceSlot() = QStringLiteral("key file");
    return keyFromFile(dir, true);
}

std::optional<QByteArray> seal(const QByteArray &plain) {
    const auto key = storeKey(true);
    if (!key)
        return std::nullopt;
    QByteArray out(sizeof kMagic + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
    auto *p = reinterpret_cast<unsigned char *>(out.data());
    std::memcpy(p, kMagic, sizeof kMagic);
    unsigned char *nonce = p + sizeof kMagic;
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(plain.constData()),
                          plain.size(), nonce, reinterpret_cast<const unsigned char *>(key->constData()));
    return out;
}

std::optional<QByteArray> open(const QByteArray &sealed) {
    const qsizetype header = sizeof kMagic + crypto_secretbox_NONCEBYTES;
    if (sealed.size() < header + qsizetype(crypto_secretbox_MACBYTES) || !sealed.startsWith(QByteArray(kMagic, 4)))
        return std::nullopt;
    const auto key = storeKey(false);
    if (!key)
        return std::nullopt;
    const auto *p = reinterpret_cast<const unsigned char *>(sealed.constData());
    QByteArray plain(sealed.size() - header - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), p + header, sealed.size() - header,
                                   p + sizeof kMagic, reinterpret_cast<const unsigned char *>(key->constData())) != 0)
        return std::nullopt;
    return plain;
}
} // namespace

QString storeKeySource() {
    if (keySourceSlot().isEmpty())
        storeKey(false);
    return keySourceSlot();
}

std::shared_ptr<SecureStore> makeNativeSecureStore() {
    if (sodium_init() < 0)
        qWarning("libsodium failed to initialise");
    return std::make_shared<FileSecureStore>([] { return supportDir(); }, seal, open);
}

} // namespace tavro::platform
