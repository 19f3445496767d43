#pragma once
#include "platform/platform.h"
#include <QByteArray>
#include <QMap>
#include <functional>

namespace tavro::platform {

// The store's file logic, shared by the Windows and Linux stores: the whole map is sealed as one
// blob and replaced atomically (write beside, then rename), so a crash never leaves half a file.
class FileSecureStore : public SecureStore {
public:
    using Seal = std::function<std::optional<QByteArray>(const QByteArray &plain)>;
    using Open = std::function<std::optional<QByteArray>(const QByteArray &sealed)>;
    // dirProvider is asked on every access, so a store made before the migration still finds its file.
    FileSecureStore(std::function<QString()> dirProvider, Seal seal, Open open);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    static constexpr const char *kFileName = "secure_store.dat";

private:
    QString filePath() const;
    QMap<QString, QString> load() const;
    void save(const QMap<QString, QString> &values) const;

    std::function<QString()> m_dir;
    Seal m_seal;
    Open m_open;
};

} // namespace tavro::platform
