/*
 * Starts the program at login by writing a desktop entry into the user's autostart directory. The
 * presence of that file is the whole enabled state, so nothing is cached between calls. setup only
 * stores the name and command, and has to run before enable, which refuses an empty executable.
 */
#include "platform/platform.h"
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace tavro::platform {
namespace {
// XDG autostart: a desktop entry in ~/.config/autostart starts the program at login.
class XdgAutostart final : public Autostart {
public:
    void setup(const QString &appName, const QString &executable, const QStringList &args) override {
        m_name = appName;
        m_exec = executable;
        m_args = args;
    }
    bool isEnabled() override { return QFile::exists(entryPath()); }
    bool enable() override {
        if (m_exec.isEmpty())
            return false;
        const QString path = entryPath();
        // QSaveFile does not create missing directories, and a fresh account may have no autostart
        // directory yet.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        QString exec = quote(m_exec);
        for (const auto &a : m_args)
            exec += QLatin1Char(' ') + quote(a);
        const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nX-GNOME-Autostart-enabled=true\n")
                                  .arg(m_name, exec);
        f.write(entry.toUtf8());
        // An earlier write error also makes commit return false, and the old entry then stays.
        return f.commit();
    }
    bool disable() override { return !QFile::exists(entryPath()) || QFile::remove(entryPath()); }

private:
    // Backslashes are doubled first; in the other order, the ones added before quotes would be
    // doubled too. The text a"b becomes "a\"b".
    static QString quote(QString s) {
        s.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        return QLatin1Char('"') + s + QLatin1Char('"');
    }
    // The file name is fixed and does not follow m_name, so a changed application name still finds
    // the same entry.
    QString entryPath() const {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        return joinPath(joinPath(config, QStringLiteral("autostart")), QStringLiteral("tavro-valdor.desktop"));
    }
    QString m_name, m_exec;
    QStringList m_args;
};
} // namespace

std::shared_ptr<Autostart> makeNativeAutostart() { return std::make_shared<XdgAutostart>(); }

} // namespace tavro::platform
