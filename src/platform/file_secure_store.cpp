/*
 * Keeps a map of strings in one sealed file: the map is written as compact JSON, sealed by the
 * cipher, and the whole file is replaced on each save. A read opens the file and answers nothing
 * if any step fails. A write or remove goes through loadForChange, which decides whether the
 * present file may be replaced, and then hands the sealed bytes it found to save, so the cipher
 * sees what it is replacing. Every operation awaits the cipher's prepare before open or seal is
 * called.
 */
#include "platform/file_secure_store.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <stdexcept>

namespace tavro::platform {
namespace {
std::optional<QByteArray> readAll(const QString &path) {
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

QMap<QString, QString> parse(const QByteArray &plain) {
    QMap<QString, QString> out;
    const QJsonObject obj = QJsonDocument::fromJson(plain).object();
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (it.value().isString())
            out.insert(it.key(), it.value().toString());
    return out;
}

// Moves an unreadable store out of the way under a dated name, so whatever can still be recovered
// from it (the key may come back) is not lost.
void keepAside(const QString &path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".unreadable-") + stamp;
    // A second store set aside within the same second gets the suffix "-2", the next "-3", so an
    // earlier copy keeps its name.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(path, aside))
        throw std::runtime_error("secure store: cannot keep the unreadable store aside");
    notice(QStringLiteral("store"), QStringLiteral("unreadable store kept aside as ") + QFileInfo(aside).fileName());
}
} // namespace

QCoro::Task<> StoreCipher::prepare() { co_return; }

FileSecureStore::FileSecureStore(std::function<QString()> dirProvider, std::shared_ptr<StoreCipher> cipher)
    : m_dir(std::move(dirProvider)), m_cipher(std::move(cipher)) {}

// An empty directory from the provider gives an empty path, which readAll treats as no file and
// save refuses with an exception.
QString FileSecureStore::filePath() const {
    const QString dir = m_dir();
    return dir.isEmpty() ? QString() : joinPath(dir, QString::fromLatin1(kFileName));
}

// Fills sealedBefore only when the file was opened successfully. In the cases that return an empty
// map it stays empty, which tells the cipher's seal that a new store begins.
QMap<QString, QString> FileSecureStore::loadForChange(QByteArray &sealedBefore) const {
    const QString path = filePath();
    const auto sealed = readAll(path);
    if (!sealed)
        return {};
    const auto opened = m_cipher->open(*sealed);
    switch (opened.status) {
    case StoreCipher::Status::ok:
        sealedBefore = *sealed;
        return parse(opened.plain);
    case StoreCipher::Status::unavailable:
        throw std::runtime_error("secure store: its key source does not answer; the store is left as it is");
    case StoreCipher::Status::unreadable:
        // The rename must succeed before an empty map is returned: keepAside throws otherwise, and
        // the caller never reaches save, so the old file is not overwritten.
        keepAside(path);
        return {};
    }
    return {};
}

void FileSecureStore::save(const QMap<QString, QString> &values, const QByteArray &sealedBefore) const {
    const QString path = filePath();
    if (path.isEmpty())
        throw std::runtime_error("secure store: no support directory");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QJsonObject obj;
    for (auto it = values.begin(); it != values.end(); ++it)
        obj.insert(it.key(), it.value());
    const auto sealed = m_cipher->seal(QJsonDocument(obj).toJson(QJsonDocument::Compact), sealedBefore);
    if (!sealed)
        throw std::runtime_error("secure store: encryption failed");
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("secure store: cannot open " + path.toStdString());
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write throws before commit, and QSaveFile then discards its temporary file, leaving
    // the previous store in place.
    if (f.write(*sealed) != sealed->size() || !f.commit())
        throw std::runtime_error("secure store: write failed");
}

// Each operation awaits the key once, then reads, changes and writes without a pause, so two
// operations never interleave their read and write.
QCoro::Task<std::optional<QString>> FileSecureStore::read(QString key) {
    auto cipher = m_cipher;
    co_await cipher->prepare();
    const auto sealed = readAll(filePath());
    if (!sealed)
        co_return std::nullopt;
    const auto opened = cipher->open(*sealed);
    // Unlike a change, a read neither throws nor moves the file for an unavailable or unreadable
    // store; the caller sees the same empty answer as for an absent key.
    if (opened.status != StoreCipher::Status::ok)
        co_return std::nullopt;
    const auto values = parse(opened.plain);
    const auto it = values.constFind(key);
    if (it == values.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> FileSecureStore::write(QString key, QString value) {
    auto cipher = m_cipher;
    co_await cipher->prepare();
    QByteArray before;
    auto values = loadForChange(before);
    values.insert(key, value);
    save(values, before);
}

QCoro::Task<> FileSecureStore::remove(QString key) {
    auto cipher = m_cipher;
    co_await cipher->prepare();
    QByteArray before;
    auto values = loadForChange(before);
    // Removing an absent key skips the save, so the file is not sealed again for nothing.
    if (values.remove(key) > 0)
        save(values, before);
}

} // namespace tavro::platform
