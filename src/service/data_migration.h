#pragma once
// Moves the data of earlier builds (APPDATA/com.tavro/valdor_app) into the support directory once,
// so the machine keeps its device identifier.
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>

namespace tavro {

class DataMigration {
public:
    static QCoro::Task<> migrateIfNeeded();

    static QString norm(const QString &path);
    // Copies source's tree into target without ever overwriting an existing file; raises on error.
    static void copyDir(const QString &source, const QString &target);
    static constexpr const char *kMarker = ".identity_migrated_v1";
    // Written before the first copy, removed once the marker is written: its presence means an
    // earlier attempt stopped part-way. Lists the identity files the directory held before it.
    static constexpr const char *kPending = ".identity_migration_pending";

    // The single-file copy the migration uses (QFile::copy); tests put a failing one in its place.
    using FileCopy = std::function<bool(const QString &from, const QString &to)>;
    static void setFileCopy(FileCopy copy);

private:
    struct Retry;
    static void copyTree(const QString &source, const QString &target, Retry *retry);
    static void safeWriteFlag(const QString &path);
};

} // namespace tavro
