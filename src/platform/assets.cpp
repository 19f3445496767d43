/*
 * Works out where the assets and the core program are found. Asset lookup tries candidate
 * directories in order and ends in a fallback that is not checked for existence. The core's
 * directory depends on a build-time switch instead, and its path is joined from that directory and
 * the platform's file name.
 */
#include "platform/assets.h"
#include "build_config.h"
#include "platform/platform.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tavro::platform {

QString assetsDir() {
    const QString overridden = BuildConfig::devOverride("TAVRO_ASSETS_DIR");
    if (!overridden.isEmpty())
        return overridden;
    // The executable's directory is known only once the application object exists; before that,
    // lookup goes straight to the fallback.
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets"));
        if (QFileInfo(beside).isDir())
            return beside;
    }
    if (QCoreApplication::instance()) {
        // From /usr/bin this gives /usr/share/tavro-valdor.
        const QString installed =
            QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tavro-valdor"));
        if (QFileInfo(installed).isDir())
            return installed;
    }
#ifdef TAVRO_SOURCE_ASSETS_DIR
    return QStringLiteral(TAVRO_SOURCE_ASSETS_DIR);
#else
    return QStringLiteral("assets");
#endif
}

QString assetPath(const QString &assetKey) {
    QString relative = assetKey;
    // The prefix is 7 characters long and is dropped because assetsDir() already names that
    // directory: "assets/sidecar/x" becomes "sidecar/x".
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

bool coreFromAssets() { return TAVRO_DEV_OVERRIDES != 0; }

QString installedCoreDir() {
    const QString exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
#ifdef Q_OS_WIN
    return exeDir;
#else
    return QDir::cleanPath(exeDir + QStringLiteral("/../lib/tavro-valdor"));
#endif
}

QString coreProgramPath() {
    // Must agree with where the core is copied or installed.
    const QString dir = coreFromAssets() ? joinPath(supportDir(), QStringLiteral("sidecar")) : installedCoreDir();
    return joinPath(dir, coreExecutableName());
}

} // namespace tavro::platform
