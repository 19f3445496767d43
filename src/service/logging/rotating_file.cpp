#include "service/logging/rotating_file.h"
#include "platform/platform.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavro {

RotatingFile::RotatingFile(QString dirName, QString fileName, qint64 threshold, int keep)
    : m_dirName(std::move(dirName)), m_fileName(std::move(fileName)), m_threshold(threshold), m_keep(keep) {}

bool RotatingFile::init() {
    if (m_ready)
        return true;
    const QString support = platform::supportDir();
    if (support.isEmpty())
        return false;
    const QString dir = platform::joinPath(support, m_dirName);
    if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir())
        return false;
    m_path = platform::joinPath(dir, m_fileName);
    m_ready = true;
    return true;
}

void RotatingFile::rotateIfNeeded() {
    const QFileInfo info(m_path);
    if (!info.exists() || info.size() < m_threshold)
        return;
    rotateNumbered(m_path, m_keep);
}

bool rotateNumbered(const QString &path, int keep) {
    auto numbered = [&path](int n) { return path + QLatin1Char('.') + QString::number(n); };
    if (QFile::exists(numbered(keep)) && !QFile::remove(numbered(keep)))
        return false;
    for (int n = keep - 1; n >= 1; --n)
        if (QFile::exists(numbered(n)) && !QFile::rename(numbered(n), numbered(n + 1)))
            return false;
    return QFile::rename(path, numbered(1));
}

void RotatingFile::write(const QByteArray &text) {
    if (!m_ready)
        init();
    if (m_path.isEmpty())
        return;
    rotateIfNeeded();
    QFile f(m_path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    f.write(text);
    f.write("\n", 1);
    f.flush();
}

} // namespace tavro
