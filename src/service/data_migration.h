#pragma once
// Moves the data of earlier builds (APPDATA/com.tavro/valdor_app) into the support directory once,
// so the machine keeps its device identifier.
#include <QCoro/QCoroTask>
#include <QString>

namespace tavro {

class DataMigration {
public:
    static QCoro::Task<> migrateIfNeeded();

    static QString norm(const QString &path);
    // Copies source's tree into target without ever overwriting an existing file; raises on error.
    static void copyDir(const QString &source, const QString &target);
    static constexpr const char *kMarker = ".identity_migrated_v1";

private:
    static void safeWriteFlag(const QString &path);
};

} // namespace tavro
