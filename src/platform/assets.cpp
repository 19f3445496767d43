#include "platform/assets.h"
#include "build_config.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tavro::platform {

QString assetsDir() {
    const QString overridden = BuildConfig::devOverride("TAVRO_ASSETS_DIR");
    if (!overridden.isEmpty())
        return overridden;
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets"));
        if (QFileInfo(beside).isDir())
            return beside;
    }
#ifdef TAVRO_SOURCE_ASSETS_DIR
    return QStringLiteral(TAVRO_SOURCE_ASSETS_DIR);
#else
    return QStringLiteral("assets");
#endif
}

QString assetPath(const QString &assetKey) {
    QString relative = assetKey;
    if (relative.startsWith(QLatin1String("assets/")))
        relative = relative.mid(7);
    return QDir(assetsDir()).filePath(relative);
}

QString coreExecutableName() {
#ifdef Q_OS_WIN
    return QStringLiteral("sing-box.exe");
#else
    return QStringLiteral("sing-box");
#endif
}

QStringList sidecarFileNames() {
#ifdef Q_OS_WIN
    return {QStringLiteral("sing-box.exe"), QStringLiteral("wintun.dll")};
#else
    return {QStringLiteral("sing-box")};
#endif
}

} // namespace tavro::platform
