/*
 * Seals and opens the store's bytes with libsodium's secretbox, under a key taken from the desktop
 * keyring or from a key file in the support directory. prepare() fetches the keyring key on a pool
 * thread and caches it; open(), seal() and keySource() only read that cache, so prepare() has to
 * be awaited before data sealed with the keyring key can be opened. The byte after the magic names
 * the key source and steers both reading and the next sealing.
 */
#include "platform/linux/secure_store_linux.h"
#include "build_config.h"
#include "platform/store_key.h"
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>
#include <cstring>
#include <sodium.h>
#ifdef TAVRO_HAVE_LIBSECRET
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")
#endif

namespace tavro::platform {
namespace {
// "TVS2" + one byte naming the key source + nonce + box. "TVS1" stores (no source) are still read.
constexpr char kMagicV1[4] = {'T', 'V', 'S', '1'};
constexpr char kMagicV2[4] = {'T', 'V', 'S', '2'};
constexpr char kFromKeyring = 'S';
constexpr char kFromKeyFile = 'F';
constexpr const char *kKeyFile = "store.key";
// A keyring that did not answer is asked again after this long, not on every access.
constexpr qint64 kRetryAfterMs = 30000;

#ifdef TAVRO_HAVE_LIBSECRET
class SecretServiceKeyring final : public Keyring {
public:
    std::optional<QByteArray> lookup() override {
        GError *error = nullptr;
        gchar *found = secret_password_lookup_sync(schema(), nullptr, &error, "app", "tavro-valdor", nullptr);
        if (error) {
            g_error_free(error);
            return std::nullopt;
        }
        QByteArray key;
        if (found) {
            // The key travels as Base64 because libsecret passwords are null-terminated text,
            // while a raw key may contain zero bytes.
            key = QByteArray::fromBase64(found);
            secret_password_free(found);
        }
        return key;
    }
    bool store(const QByteArray &key) override {
        GError *error = nullptr;
        const bool ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Tavro Valdor store key",
                                                   key.toBase64().constData(), nullptr, &error, "app", "tavro-valdor",
                                                   nullptr);
        if (error)
            g_error_free(error);
        return ok;
    }

private:
    static const SecretSchema *schema() {
        static const SecretSchema s = {"com.tavro.valdor.StoreKey", SECRET_SCHEMA_NONE,
                                       {{"app", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
        return &s;
    }
};
#endif

QByteArray newKey() {
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), key.size());
    return key;
}

// With `create` false this only reads, and a missing or wrong-sized file gives nullopt. open()
// uses it that way, so reading never makes a key; seal() passes true.
std::optional<QByteArray> keyFromFile(const QString &dir, bool create) {
    if (dir.isEmpty())
        return std::nullopt;
    const QString path = joinPath(dir, QString::fromLatin1(kKeyFile));
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray key = f.readAll();
        if (key.size() == crypto_secretbox_KEYBYTES)
            return key;
    }
    if (!create)
        return std::nullopt;
    // Reached when the file is missing, could not be opened or has the wrong size. QFile::rename
    // refuses an existing target, so if the old file cannot be moved aside no new key is made.
    f.close();
    if (f.exists()) {
        // A damaged key file is kept, not overwritten, in case the user can restore it.
        const QString aside = path + QStringLiteral(".unreadable-") +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        if (!QFile::rename(path, aside))
            return std::nullopt;
        notice(QStringLiteral("store"), QStringLiteral("damaged key file kept aside as ") + QFileInfo(aside).fileName());
    }
    const QByteArray key = newKey();
    QDir().mkpath(dir);
    // QSaveFile writes a temporary file and renames it on commit, so an interrupted write leaves
    // no partial key behind. The permissions are narrowed before the key bytes go in.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return std::nullopt;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(key);
    if (!out.commit())
        return std::nullopt;
    return key;
}

// `header` is the number of bytes before the nonce: 5 for TVS2, 4 for TVS1. A TVS2 store needs at
// least 5 + 24 + 16 = 45 bytes, which holds an empty plaintext; anything shorter would make the
// sizes below negative. The box is authenticated, so a wrong key or altered box gives nullopt, not
// garbage.
std::optional<QByteArray> decrypt(const QByteArray &sealed, qsizetype header, const QByteArray &key) {
    if (key.size() != crypto_secretbox_KEYBYTES ||
        sealed.size() < header + crypto_secretbox_NONCEBYTES + qsizetype(crypto_secretbox_MACBYTES))
        return std::nullopt;
    const auto *p = reinterpret_cast<const unsigned char *>(sealed.constData());
    const qsizetype body = header + crypto_secretbox_NONCEBYTES;
    QByteArray plain(sealed.size() - body - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), p + body, sealed.size() - body,
                                   p + header, reinterpret_cast<const unsigned char *>(key.constData())) != 0)
        return std::nullopt;
    return plain;
}

QByteArray encrypt(const QByteArray &plain, char source, const QByteArray &key) {
    // Offsets: magic 0-3, source 4, nonce 5-28, box from 29. Ten bytes of plaintext give 4 + 1 +
    // 24 + 16 + 10 = 55.
    QByteArray out(sizeof kMagicV2 + 1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(),
                   Qt::Uninitialized);
    auto *p = reinterpret_cast<unsigned char *>(out.data());
    std::memcpy(p, kMagicV2, sizeof kMagicV2);
    p[sizeof kMagicV2] = static_cast<unsigned char>(source);
    unsigned char *nonce = p + sizeof kMagicV2 + 1;
    // A nonce must not repeat under one key, so each call draws a new one; it is stored in the
    // clear because decrypt() needs it.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(plain.constData()),
                          plain.size(), nonce, reinterpret_cast<const unsigned char *>(key.constData()));
    return out;
}

// What one lookup in the keyring found (run on a pool thread).
struct KeyringAnswer {
    bool answered = false;
    QByteArray key; // empty when none could be found or made
};

KeyringAnswer askKeyring(std::shared_ptr<Keyring> keyring) {
    KeyringAnswer a;
    auto found = keyring->lookup();
    if (!found)
        return a;
    a.answered = true;
    if (found->size() == crypto_secretbox_KEYBYTES) {
        a.key = *found;
    } else if (found->isEmpty()) {
        // The new key counts only once the keyring has stored it; otherwise data would be sealed
        // with a key that is lost at exit. An entry of any other wrong size is left alone and
        // yields no key.
        const QByteArray key = newKey();
        if (keyring->store(key))
            a.key = key;
    }
    return a;
}

// Must be owned by a shared_ptr, since prepare() calls shared_from_this().
class SodiumCipher final : public StoreCipher, public std::enable_shared_from_this<SodiumCipher> {
public:
    SodiumCipher(std::shared_ptr<Keyring> keyring, std::function<QString()> dir)
        : m_keyring(std::move(keyring)), m_dir(std::move(dir)) {}

    QCoro::Task<> prepare() override {
        if (!m_keyring || !m_keyringKey.isEmpty())
            co_return;
        // Keeps the cipher alive across the co_await, even if its owner lets go of it meanwhile.
        auto self = shared_from_this();
        if (!m_pending) {
            // A miss at 0 ms makes a call at 12000 ms return at once; one at 31000 ms asks again.
            if (m_lastMiss.isValid() && m_lastMiss.elapsed() < kRetryAfterMs)
                co_return;
            auto promise = std::make_shared<QPromise<KeyringAnswer>>();
            m_pending = promise->future();
            promise->start();
            // The lambda holds the promise and the keyring but not the cipher, so the pool thread
            // touches none of the cipher's members.
            QThreadPool::globalInstance()->start([promise, keyring = m_keyring] {
                promise->addResult(askKeyring(keyring));
                promise->finish();
            });
        }
        // Callers that arrive during a lookup share it. Each awaits its own copy, because the
        // first to resume resets m_pending; the others then find it empty and leave the result
        // alone.
        QFuture<KeyringAnswer> pending = *m_pending;
        co_await pending;
        if (self->m_pending) {
            self->m_pending.reset();
            const KeyringAnswer answer = pending.result();
            self->m_keyringAnswered = answer.answered;
            self->m_keyringKey = answer.key;
            // Counts as a miss whether the keyring stayed silent or answered without a usable key.
            if (answer.key.isEmpty())
                self->m_lastMiss.start();
        }
    }

    Opened open(const QByteArray &sealed) override {
        if (sealed.startsWith(QByteArray(kMagicV2, 4)) && sealed.size() > 4) {
            const char source = sealed.at(4);
            if (source == kFromKeyring) {
                // Unavailable means the keyring has not answered, so a later try may succeed.
                // Without a keyring, or after an answer that gave no usable key, the store is
                // unreadable.
                if (m_keyringKey.isEmpty())
                    return {m_keyring && !m_keyringAnswered ? Status::unavailable : Status::unreadable, {}};
                return opened(decrypt(sealed, 5, m_keyringKey));
            }
            if (source == kFromKeyFile) {
                const auto key = keyFromFile(m_dir(), false);
                return opened(key ? decrypt(sealed, 5, *key) : std::nullopt);
            }
            return {};
        }
        // TVS1 names no key source, so both keys are tried; the box's authentication tells which
        // one fits.
        if (sealed.startsWith(QByteArray(kMagicV1, 4))) {
            if (!m_keyringKey.isEmpty())
                if (auto plain = decrypt(sealed, 4, m_keyringKey))
                    return {Status::ok, *plain};
            if (const auto key = keyFromFile(m_dir(), false))
                if (auto plain = decrypt(sealed, 4, *key))
                    return {Status::ok, *plain};
            return {m_keyring && !m_keyringAnswered ? Status::unavailable : Status::unreadable, {}};
        }
        return {};
    }

    std::optional<QByteArray> seal(const QByteArray &plain, const QByteArray &sealedBefore) override {
        // This choice holds for a first store or a TVS1 one, which is thereby rewritten as TVS2.
        char source = m_keyringKey.isEmpty() ? kFromKeyFile : kFromKeyring;
        if (sealedBefore.startsWith(QByteArray(kMagicV2, 4)) && sealedBefore.size() > 4)
            source = sealedBefore.at(4); // a store stays with the key source that sealed it
        if (source == kFromKeyring) {
            // Fails rather than switching to the key file, so a store sealed by the keyring keeps
            // its source while the keyring is out of reach.
            if (m_keyringKey.isEmpty())
                return std::nullopt;
            m_source = QStringLiteral("secret service");
            return encrypt(plain, source, m_keyringKey);
        }
        const auto key = keyFromFile(m_dir(), true);
        if (!key)
            return std::nullopt;
        m_source = QStringLiteral("key file");
        return encrypt(plain, kFromKeyFile, *key);
    }

    // Reports the source used by the latest seal(); before that, the one the keyring's state
    // points to.
    QString keySource() const override {
        if (!m_source.isEmpty())
            return m_source;
        if (!m_keyringKey.isEmpty())
            return QStringLiteral("secret service");
        if (m_keyring && !m_keyringAnswered)
            return QStringLiteral("key file (secret service not answering)");
        return QStringLiteral("key file");
    }

private:
    static Opened opened(std::optional<QByteArray> plain) {
        return plain ? Opened{Status::ok, *plain} : Opened{Status::unreadable, {}};
    }

    std::shared_ptr<Keyring> m_keyring;
    // Called at each key file access, so the directory is not fixed at construction.
    std::function<QString()> m_dir;
    QByteArray m_keyringKey; // looked up once per process
    bool m_keyringAnswered = false;
    // Set from the start of a lookup until the first waiter has taken its answer.
    std::optional<QFuture<KeyringAnswer>> m_pending;
    QElapsedTimer m_lastMiss;
    QString m_source;
};

std::shared_ptr<Keyring> nativeKeyring() {
#ifdef TAVRO_HAVE_LIBSECRET
    // Without a session bus address there is no keyring to ask, and the developer override can
    // force the key file.
    const bool wanted = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
                        BuildConfig::devOverride("TAVRO_STORE_KEY") != QLatin1String("file");
    if (wanted)
        return std::make_shared<SecretServiceKeyring>();
#endif
    return nullptr;
}

// Empty until makeNativeSecureStore() runs; storeKeySource() uses it to reach the same cipher as
// the store.
std::shared_ptr<FileSecureStore> &nativeStore() {
    static std::shared_ptr<FileSecureStore> store;
    return store;
}
} // namespace

std::shared_ptr<StoreCipher> makeSodiumCipher(std::shared_ptr<Keyring> keyring, std::function<QString()> dirProvider) {
    // sodium_init() returns 1 when already initialised, so only a negative value is a failure.
    if (sodium_init() < 0)
        qWarning("libsodium failed to initialise");
    return std::make_shared<SodiumCipher>(std::move(keyring), std::move(dirProvider));
}

QCoro::Task<QString> storeKeySource() {
    auto store = nativeStore();
    if (!store)
        co_return QStringLiteral("key file");
    co_await store->cipher().prepare();
    co_return store->cipher().keySource();
}

std::shared_ptr<SecureStore> makeNativeSecureStore() {
    nativeStore() = std::make_shared<FileSecureStore>([] { return supportDir(); },
                                                      makeSodiumCipher(nativeKeyring(), [] { return supportDir(); }));
    return nativeStore();
}

} // namespace tavro::platform
