/*
 * Builds the command that starts the updater script, as a program plus an argument list, and keeps
 * the process's launcher. Both platform variants put their own prefix before the same named
 * arguments. updaterLauncher() makes the native launcher on first use unless one was injected.
 */
#include "platform/updater_launcher.h"

namespace tavro::platform {
namespace {
std::shared_ptr<UpdaterLauncher> &slot() {
    static std::shared_ptr<UpdaterLauncher> launcher;
    return launcher;
}

QStringList namedArguments(const UpdaterRequest &r) {
    return {QStringLiteral("-PkgPath"), r.packagePath, QStringLiteral("-InstallDir"), r.installDir,
            QStringLiteral("-ExeName"), r.exeName, QStringLiteral("-MainPid"), QString::number(r.mainPid),
            QStringLiteral("-Sha256"), r.sha256};
}
} // namespace

UpdaterCommand windowsUpdaterCommand(const UpdaterRequest &r, const QString &systemDir) {
    // -File has to be the last of PowerShell's own options: whatever follows the script path is
    // handed to the script.
    QStringList args{QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
                     QStringLiteral("-File"), r.scriptPath};
    args += namedArguments(r);
    QString dir = systemDir;
    // Trailing backslashes go first, so that the join below yields exactly one separator.
    while (dir.endsWith(QLatin1Char('\\')))
        dir.chop(1);
    return {dir + QStringLiteral("\\WindowsPowerShell\\v1.0\\powershell.exe"), args};
}

UpdaterCommand posixUpdaterCommand(const UpdaterRequest &r) {
    QStringList args{r.scriptPath};
    args += namedArguments(r);
    return {QStringLiteral("sh"), args};
}

std::shared_ptr<UpdaterLauncher> updaterLauncher() {
    auto &l = slot();
    if (!l)
        l = makeNativeUpdaterLauncher();
    return l;
}

void setUpdaterLauncher(std::shared_ptr<UpdaterLauncher> launcher) { slot() = std::move(launcher); }

} // namespace tavro::platform
