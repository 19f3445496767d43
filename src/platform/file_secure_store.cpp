#include "platform/file_secure_store.h"
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <stdexcept>

namespace tavro::platform {

FileSecureStore::FileSecureStore(std::function<QString()> dirProvider, Seal seal, Open open)
    : m_dir(std::move(dirProvider)), m_seal(std::move(seal)), m_open(std::move(open)) {}

QString FileSecureStore::filePath() const {
    const QString dir = m_dir();
    return dir.isEmpty() ? QString() : joinPath(dir, QString::fromLatin1(kFileName));
}

QMap<QString, QString> FileSecureStore::load() const {
    QMap<QString, QString> out;
    const QString path = filePath();
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return out;
    const auto plain = m_open(f.readAll());
    if (!plain)
        return out;
    const QJsonObject obj = QJsonDocument::fromJson(*plain).object();
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (it.value().isString())
            out.insert(it.key(), it.value().toString());
    return out;
}

void FileSecureStore::save(const QMap<QString, QString> &values) const {
    const QString path = filePath();
    if (path.isEmpty())
        throw std::runtime_error("secure store: no support directory");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QJsonObject obj;
    for (auto it = values.begin(); it != values.end(); ++it)
        obj.insert(it.key(), it.value());
    const auto sealed = m_seal(QJsonDocument(obj).toJson(QJsonDocument::Compact));
    if (!sealed)
        throw std::runtime_error("secure store: encryption failed");
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("secure store: cannot open " + path.toStdString());
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (f.write(*sealed) != sealed->size() || !f.commit())
        throw std::runtime_error("secure store: write failed");
}

QCoro::Task<std::optional<QString>> FileSecureStore::read(QString key) {
    const auto values = load();
    const auto it = values.constFind(key);
    if (it == values.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> FileSecureStore::write(QString key, QString value) {
    auto values = load();
    values.insert(key, value);
    save(values);
    co_return;
}

QCoro::Task<> FileSecureStore::remove(QString key) {
    auto values = load();
    if (values.remove(key) > 0)
        save(values);
    co_return;
}

} // namespace tavro::platform
