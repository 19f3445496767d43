// Windows: PowerShell, by its full path, runs the updater script in a console of its own; nothing is
// kept of it.
#include "platform/updater_launcher.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <cstdlib>
#include <stdexcept>
#include <windows.h>

namespace tavro::platform {
namespace {
// Supplies the Windows side of starting the updater: the script to use, the command line, the
// detached start, and the facts about this process that a request can need.
class WinUpdaterLauncher : public UpdaterLauncher {
public:
    QString scriptAssetKey() const override { return QStringLiteral("assets/updater/updater.ps1"); }
    UpdaterCommand command(const UpdaterRequest &request) const override {
        wchar_t buffer[MAX_PATH];
        // Returns 0 on failure and the needed size when the buffer is too small, so only a value
        // between 1 and MAX_PATH - 1 means the buffer holds a path.
        const UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
        const QString systemDir = n && n < MAX_PATH ? QString::fromWCharArray(buffer, int(n)) : QStringLiteral("C:\\Windows\\System32");
        return windowsUpdaterCommand(request, systemDir);
    }
    void startDetached(const UpdaterCommand &command) override {
        QProcess process;
        process.setProgram(command.program);
        process.setArguments(command.arguments);
        // The detached child does not depend on the local QProcess, which is destroyed on return.
        if (!process.startDetached())
            throw std::runtime_error("updater could not be started: " + command.program.toStdString());
    }
    QString executablePath() const override {
        wchar_t buffer[32768];
        const DWORD n = GetModuleFileNameW(nullptr, buffer, DWORD(std::size(buffer)));
        const QString raw = n ? QString::fromWCharArray(buffer, int(n)) : QCoreApplication::applicationFilePath();
        // canonicalFilePath is empty when the path cannot be resolved; the raw path is then kept.
        const QString resolved = QFileInfo(raw).canonicalFilePath();
        return QDir::toNativeSeparators(resolved.isEmpty() ? raw : resolved);
    }
    qint64 processId() const override { return qint64(GetCurrentProcessId()); }
    // Ends the process without unwinding, so destructors of objects on the stack do not run.
    [[noreturn]] void exitProcess(int code) override { ExitProcess(UINT(code)); }
};
} // namespace

std::shared_ptr<UpdaterLauncher> makeNativeUpdaterLauncher() { return std::make_shared<WinUpdaterLauncher>(); }

} // namespace tavro::platform
