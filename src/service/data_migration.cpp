#include "service/data_migration.h"
#include "platform/platform.h"
#include "service/logging/app_logger.h"
#include "service/clock.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace tavro {

QString DataMigration::norm(const QString &path) {
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    p = p.toLower();
    while (p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    return p;
}

void DataMigration::copyDir(const QString &source, const QString &target) {
    if (!QFileInfo(target).isDir() && !QDir().mkpath(target))
        throw std::runtime_error("cannot create " + target.toStdString());
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString to = platform::joinPath(target, entry.fileName());
        if (entry.isSymLink() && !entry.exists())
            continue; // dangling link
        if (entry.isDir()) {
            copyDir(entry.absoluteFilePath(), to);
        } else if (entry.isFile()) {
            if (QFileInfo::exists(to))
                continue;
            if (!QFile::copy(entry.absoluteFilePath(), to))
                throw std::runtime_error("cannot copy " + entry.absoluteFilePath().toStdString());
        }
    }
}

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
        if (appData.isEmpty())
            co_return;
        const QString oldDir = platform::joinPath(platform::joinPath(appData, QStringLiteral("com.tavro")), QStringLiteral("valdor_app"));
        if (!QFileInfo(oldDir).isDir() || norm(oldDir) == norm(support)) {
            QDir().mkpath(support);
            safeWriteFlag(marker);
            co_return;
        }
        log.info(QStringLiteral("migrate"), QStringLiteral("start: ") + oldDir + QStringLiteral(" -> ") + support);
        copyDir(oldDir, support);
        const auto deviceId = co_await platform::Platform::get().secureStore->read(QStringLiteral("tavro_device_id"));
        if (deviceId && !deviceId->isEmpty()) {
            safeWriteFlag(marker);
            log.info(QStringLiteral("migrate"),
                     QStringLiteral("ok \u00B7 device_id preserved (") + deviceId->left(8) + QStringLiteral("...)"));
        } else {
            log.warn(QStringLiteral("migrate"),
                     QStringLiteral("device_id NOT readable after copy -> rollback (no flag, retry next launch)"));
        }
    } catch (const std::exception &e) {
        log.warn(QStringLiteral("migrate"), QStringLiteral("exception (tolerated): ") + QString::fromUtf8(e.what()));
    }
}

} // namespace tavro
