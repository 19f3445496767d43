#pragma once
// Handing the installation over to the updater script: which script asset this platform runs, the
// exact command line, a detached start, and the process facts the hand-off needs (own executable,
// own process id, ending the process).
#include <QString>
#include <QStringList>
#include <memory>

namespace tavro::platform {

struct UpdaterCommand {
    QString program;
    QStringList arguments;
};

struct UpdaterRequest {
    QString scriptPath;  // the copy written into update_cache
    QString packagePath; // the verified package
    QString installDir;
    QString exeName;
    qint64 mainPid = 0;
    QString sha256;      // the package's expected SHA-256 (hex); the script checks it again before installing
};

// Windows: <system dir>\WindowsPowerShell\v1.0\powershell.exe -NoProfile -ExecutionPolicy Bypass
// -File <script> -PkgPath … -MainPid <pid> -Sha256 <hex>, started directly: no shell reads the
// paths, and no program of that name elsewhere on the search path is taken.
UpdaterCommand windowsUpdaterCommand(const UpdaterRequest &request, const QString &systemDir);
// Linux: sh <script> with the same named arguments as the PowerShell script.
UpdaterCommand posixUpdaterCommand(const UpdaterRequest &request);

class UpdaterLauncher {
public:
    virtual ~UpdaterLauncher() = default;
    // "assets/updater/updater.ps1" on Windows, "assets/updater/updater.sh" elsewhere.
    virtual QString scriptAssetKey() const = 0;
    virtual UpdaterCommand command(const UpdaterRequest &request) const = 0;
    // Starts the command detached (no handle kept); throws std::runtime_error when it cannot start.
    virtual void startDetached(const UpdaterCommand &command) = 0;
    // The running executable's resolved path and this process's id.
    virtual QString executablePath() const = 0;
    virtual qint64 processId() const = 0;
    // Ends the process at once with the code; no further clean-up.
    [[noreturn]] virtual void exitProcess(int code) = 0;
};

// The facility in use: the native one unless one was injected.
std::shared_ptr<UpdaterLauncher> updaterLauncher();
// Tests and the composition root; nullptr restores the native facility.
void setUpdaterLauncher(std::shared_ptr<UpdaterLauncher> launcher);
std::shared_ptr<UpdaterLauncher> makeNativeUpdaterLauncher();

} // namespace tavro::platform
