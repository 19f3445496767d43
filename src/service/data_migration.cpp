/*
 * Copies an older data directory into the support directory and confirms the result by reading the
 * device identifier back from the secure store. A marker file ends the work for good; a journal
 * written before the first copy shows a later launch that an attempt was cut short. With the
 * journal present, the copy may replace identity files that appeared in between, keeping them
 * under another name. Failures are logged and leave the marker unwritten, so the next launch tries
 * again.
 */
#include "service/data_migration.h"
#include "platform/platform.h"
#include "service/logging/app_logger.h"
#include "service/clock.h"
#include "platform/file_secure_store.h"
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

namespace tavro {

namespace {
DataMigration::FileCopy &fileCopy() {
    static DataMigration::FileCopy copy;
    return copy;
}

// The files that carry the device identity: the encrypted store and, on Linux, its key file.
// They only make sense as a pair, so a retry brings both over together.
const QStringList &identityFiles() {
    static const QStringList names{QString::fromLatin1(platform::FileSecureStore::kFileName),
                                   QStringLiteral("store.key")};
    return names;
}

// SHA-256 of the content, or an empty array when the file cannot be opened, which differs from any
// real hash.
QByteArray fileHash(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}
} // namespace

// A retry after an attempt that stopped part-way. Between the attempts the client ran without the
// old data and made up what was missing (a new store with a new device identifier). The old
// identity files replace those stand-ins (which are kept aside, never deleted); identity files the
// directory held before the first attempt and every other file already there stay untouched.
struct DataMigration::Retry {
    QString root;
    // Identity files listed in the journal, which must never be replaced.
    QStringList heldBefore;
    // New names of the files renamed during this run, collected for the log.
    QStringList keptAside;
};

void DataMigration::setFileCopy(FileCopy copy) { fileCopy() = std::move(copy); }

// Makes two spellings of a Windows path comparable: "C:/Data/App/" and "c:\data\app" both become
// "c:\data\app". It works on the text alone and does not resolve links or "..".
QString DataMigration::norm(const QString &path) {
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    p = p.toLower();
    while (p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    return p;
}

void DataMigration::copyDir(const QString &source, const QString &target) { copyTree(source, target, nullptr); }

// Merges source into target recursively; with retry null, an existing file always wins. It throws
// at the first failure and leaves what was already copied, which a later run then skips as
// existing.
void DataMigration::copyTree(const QString &source, const QString &target, Retry *retry) {
    if (!QFileInfo(target).isDir() && !QDir().mkpath(target))
        throw std::runtime_error("cannot create " + target.toStdString());
    // Hidden and system entries must be asked for explicitly, or the listing would leave them out.
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString to = platform::joinPath(target, entry.fileName());
        if (entry.isSymLink() && !entry.exists())
            continue; // dangling link
        if (entry.isDir()) {
            copyTree(entry.absoluteFilePath(), to, retry);
        } else if (entry.isFile()) {
            if (QFileInfo::exists(to)) {
                const bool standIn = retry && target == retry->root && identityFiles().contains(entry.fileName()) &&
                                     !retry->heldBefore.contains(entry.fileName()) &&
                                     fileHash(to) != fileHash(entry.absoluteFilePath());
                if (!standIn)
                    continue;
                // For example, store.key becomes store.key.replaced-20260301-101502.
                const QString aside = to + QStringLiteral(".replaced-") +
                                      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
                // The rename must succeed before the copy, because QFile::copy refuses to
                // overwrite an existing file.
                if (!QFile::rename(to, aside))
                    throw std::runtime_error("cannot keep aside " + to.toStdString());
                retry->keptAside << QFileInfo(aside).fileName();
            }
            const bool copied = fileCopy() ? fileCopy()(entry.absoluteFilePath(), to)
                                           : QFile::copy(entry.absoluteFilePath(), to);
            if (!copied)
                throw std::runtime_error("cannot copy " + entry.absoluteFilePath().toStdString());
        }
    }
}

// Errors are not reported, so a caller that depends on the flag has to check that the file exists.
void DataMigration::safeWriteFlag(const QString &path) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(nowLocalIso().toUtf8());
        f.flush();
    }
}

QCoro::Task<> DataMigration::migrateIfNeeded() {
    auto &log = AppLogger::instance();
    try {
        const QString support = platform::supportDir();
        if (support.isEmpty())
            throw std::runtime_error("application support directory unavailable");
        const QString marker = platform::joinPath(support, QString::fromLatin1(kMarker));
        if (QFileInfo::exists(marker))
            co_return;
        const QString appData = platform::appDataEnv();
        // No marker is written here, so the question is asked again at the next launch.
        if (appData.isEmpty())
            co_return;
        const QString oldDir = platform::joinPath(platform::joinPath(appData, QStringLiteral("com.tavro")), QStringLiteral("valdor_app"));
        // With no old directory, or with the old one being the support directory itself, there is
        // nothing to copy; the marker spares later launches this check.
        if (!QFileInfo(oldDir).isDir() || norm(oldDir) == norm(support)) {
            QDir().mkpath(support);
            safeWriteFlag(marker);
            co_return;
        }
        log.info(QStringLiteral("migrate"), QStringLiteral("start: ") + oldDir + QStringLiteral(" -> ") + support);
        const QString pending = platform::joinPath(support, QString::fromLatin1(kPending));
        Retry retry{support, {}, {}};
        QFile journal(pending);
        // Being able to open the journal is what makes this run a retry, even when it lists no
        // names.
        const bool retrying = journal.open(QIODevice::ReadOnly);
        if (retrying) {
            // A journal written with nothing held is a single newline, which gives an empty list
            // here.
            const QStringList lines = QString::fromUtf8(journal.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString &line : lines)
                retry.heldBefore << line.trimmed();
            journal.close();
        } else {
            // Recorded before anything is copied, so a retry knows which identity files were the
            // directory's own and which the client wrote after a failed attempt.
            QStringList held;
            for (const QString &name : identityFiles())
                if (QFileInfo::exists(platform::joinPath(support, name)))
                    held << name;
            QDir().mkpath(support);
            // Committed as a whole, so a retry does not see a half-written list. If it cannot be
            // written, the exception stops the run before any file is copied.
            QSaveFile out(pending);
            if (!out.open(QIODevice::WriteOnly) || out.write((held.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0 ||
                !out.commit())
                throw std::runtime_error("cannot write " + pending.toStdString());
        }
        copyTree(oldDir, support, retrying ? &retry : nullptr);
        // The part before ".replaced-" is the original file name.
        for (const QString &name : retry.keptAside)
            log.info(QStringLiteral("migrate"), QStringLiteral("retry: newer ") + name.section(QStringLiteral(".replaced-"), 0, 0) +
                                                    QStringLiteral(" kept aside as ") + name);
        // Copied files alone prove nothing: the marker depends on the store actually yielding the
        // identifier.
        const auto deviceId = co_await platform::Platform::get().secureStore->read(QStringLiteral("tavro_device_id"));
        if (deviceId && !deviceId->isEmpty()) {
            safeWriteFlag(marker);
            // The journal goes only once the marker is really on disk; otherwise the next launch
            // would take the run for a first attempt.
            if (QFileInfo::exists(marker))
                QFile::remove(pending);
            log.info(QStringLiteral("migrate"),
                     QStringLiteral("ok \u00B7 device_id preserved"));
        } else {
            // Nothing copied is removed; marker and journal stay as they are, so the next launch
            // runs as a retry.
            log.warn(QStringLiteral("migrate"),
                     QStringLiteral("device_id NOT readable after copy -> rollback (no flag, retry next launch)"));
        }
    } catch (const std::exception &e) {
        log.warn(QStringLiteral("migrate"), QStringLiteral("exception (tolerated): ") + QString::fromUtf8(e.what()));
    }
}

} // namespace tavro
