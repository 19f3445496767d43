#pragma once
// Every test runs against temporary directories, never the user's own: a fresh support directory,
// HOME and XDG paths, and the logger and crash reporter pointed at them.
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace tavro::test {

class TestEnv {
public:
    TestEnv();
    ~TestEnv();
    QString supportDir() const;
    QString root() const { return m_root.path(); }
    // Waits for the log and crash queues and returns a file's content ("" when missing).
    QByteArray logText();
    QByteArray crashText();
    static QByteArray readFile(const QString &path);

private:
    QTemporaryDir m_root;
};

// The build and source trees, as CTest passes them to the tests that start the app or its tools.
inline QString buildDir() { return qEnvironmentVariable("TAVRO_BUILD_DIR"); }
inline QString sourceDir() { return qEnvironmentVariable("TAVRO_SOURCE_DIR"); }

// Where a screen test saves its screenshots: TAVRO_SCREENSHOT_DIR when set (to look at them), else
// the fallback ("" = don't save). The folder is made here, so the first test to save does not fail.
inline QString screenshotDir(const QString &fallback = {}) {
    const QString dir = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR", fallback);
    if (!dir.isEmpty())
        QDir().mkpath(dir);
    return dir;
}

} // namespace tavro::test
