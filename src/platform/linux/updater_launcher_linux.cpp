// Linux: the shell updater, started detached (QProcess double-forks, so it outlives this process).
#include "platform/updater_launcher.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <cstdlib>
#include <stdexcept>

namespace tavro::platform {
namespace {
class LinuxUpdaterLauncher : public UpdaterLauncher {
public:
    QString scriptAssetKey() const override { return QStringLiteral("assets/updater/updater.sh"); }
    UpdaterCommand command(const UpdaterRequest &request) const override { return posixUpdaterCommand(request); }
    // A failed start surfaces as std::runtime_error naming the program.
    void startDetached(const UpdaterCommand &command) override {
        if (!QProcess::startDetached(command.program, command.arguments))
            throw std::runtime_error("updater could not be started: " + command.program.toStdString());
    }
    // Symbolic links are resolved so that the real file is named. canonicalFilePath() is empty
    // when the file no longer exists, and the unresolved path is returned then.
    QString executablePath() const override {
        const QString path = QCoreApplication::applicationFilePath();
        const QString resolved = QFileInfo(path).canonicalFilePath();
        return resolved.isEmpty() ? path : resolved;
    }
    qint64 processId() const override { return QCoreApplication::applicationPid(); }
    // Ends the process at once, without atexit handlers, static destructors or flushing of stdio
    // buffers, so whatever must be kept has to be written before.
    [[noreturn]] void exitProcess(int code) override { std::_Exit(code); }
};
} // namespace

std::shared_ptr<UpdaterLauncher> makeNativeUpdaterLauncher() { return std::make_shared<LinuxUpdaterLauncher>(); }

} // namespace tavro::platform
