#include "service/logging/rotating_file.h"
#include "platform/platform.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
    m_nativePath.clear();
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

RotatingFile::~RotatingFile() { close(); }

void RotatingFile::close() {
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
#endif
}

void RotatingFile::write(const QByteArray &text, bool keepOpen) {
    if (!m_ready)
        init();
    if (m_path.isEmpty())
        return;
#ifdef Q_OS_UNIX
    // The size test and the append on the file's own descriptor. While more records wait behind
    // this one the file stays open, so a burst costs two system calls a record instead of four;
    // it is closed as soon as the queue is empty.
    if (m_nativePath.isEmpty())
        m_nativePath = QFile::encodeName(m_path);
    auto openFile = [this] {
        if (m_fd < 0)
            m_fd = ::open(m_nativePath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        return m_fd >= 0;
    };
    if (!openFile())
        return;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || st.st_nlink == 0 || st.st_size >= m_threshold) {
        close(); // rotated, removed or full: start again on the path
        rotateIfNeeded();
        if (!openFile())
            return;
    }
    QByteArray line;
    line.reserve(text.size() + 1);
    line.append(text).append('\n');
    const char *p = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // a full disk loses this record only
        p += n;
        left -= n;
    }
    if (!keepOpen)
        close();
#else
    Q_UNUSED(keepOpen);
    rotateIfNeeded();
    QFile f(m_path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    f.write(text);
    f.write("\n", 1);
    f.flush();
#endif
}

} // namespace tavro
