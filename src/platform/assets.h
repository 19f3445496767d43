#pragma once
// Where the application's packaged assets live, and the names of the core's files on this platform.
#include <QString>
#include <QStringList>

namespace tavro::platform {

// TAVRO_ASSETS_DIR when set (development builds); else <executable dir>/assets when it exists; else
// the installed <prefix>/share/tavro-valdor when it exists; else the source tree's assets/
// (development builds). Never empty.
QString assetsDir();
// The asset key "assets/sidecar/x" as a file path under assetsDir().
QString assetPath(const QString &assetKey);

// The core executable's file name: "sing-box.exe" on Windows, "sing-box" elsewhere.
QString coreExecutableName();
// Every file copied out of assets/sidecar beside the core, executable first
// (Windows: sing-box.exe and wintun.dll; Linux: sing-box).
QStringList sidecarFileNames();

// Whether the core is copied out of the assets into the per-user support directory before each
// start (development builds) or run where the installer put it, a directory only administrators
// can write (every other build).
bool coreFromAssets();
// Where the installed core lives: the program's own directory on Windows, <prefix>/lib/tavro-valdor
// elsewhere.
QString installedCoreDir();
// The core executable this build runs.
QString coreProgramPath();
} // namespace tavro::platform
