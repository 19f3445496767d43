#pragma once
#include "platform/platform.h"
#include <QByteArray>
#include <QMap>
#include <functional>
#include <memory>

namespace tavro::platform {

// How the store's file is sealed and opened (libsodium with a looked-up key on Linux, DPAPI on Windows).
class StoreCipher {
public:
    enum class Status {
        ok,
        unavailable, // the store's key source does not answer now (a keyring not yet unlocked): try later
        unreadable,  // the key is gone or the file is damaged: the content cannot come back
    };
    struct Opened {
        Status status = Status::unreadable;
        QByteArray plain;
    };
    virtual ~StoreCipher() = default;
    // Makes the key ready; a slow lookup (a D-Bus call) runs once per process, off the UI thread.
    // open and seal then answer at once.
    virtual QCoro::Task<> prepare();
    virtual Opened open(const QByteArray &sealed) = 0;
    // sealedBefore: the store this one replaces (its key source is kept); empty for a new store.
    virtual std::optional<QByteArray> seal(const QByteArray &plain, const QByteArray &sealedBefore) = 0;
    // Where the key comes from, for the log ("secret service", "key file", DPAPI).
    virtual QString keySource() const = 0;
};

// The store's file logic, shared by the Windows and Linux stores: the whole map is sealed as one
// blob and replaced atomically (write beside, then rename), so a crash never leaves half a file.
// A file that cannot be opened is never replaced by an empty store: with its key source out of
// reach the write fails and the file stays; with its key gone it is kept aside under a dated name.
class FileSecureStore : public SecureStore {
public:
    // dirProvider is asked on every access, so a store made before the migration still finds its file.
    FileSecureStore(std::function<QString()> dirProvider, std::shared_ptr<StoreCipher> cipher);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    StoreCipher &cipher() const { return *m_cipher; }

    static constexpr const char *kFileName = "secure_store.dat";

private:
    QString filePath() const;
    // The current content, for a change. Throws when the store must not be replaced now.
    QMap<QString, QString> loadForChange(QByteArray &sealedBefore) const;
    void save(const QMap<QString, QString> &values, const QByteArray &sealedBefore) const;

    std::function<QString()> m_dir;
    std::shared_ptr<StoreCipher> m_cipher;
};

} // namespace tavro::platform
