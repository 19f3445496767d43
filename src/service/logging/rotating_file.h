#pragma once
// The file half shared by the log and the crash report file: lazy initialisation retried by the
// next write, size-triggered rotation into numbered files, append with flush. Worker thread only.
#include <QByteArray>
#include <QString>
#include <utility>

namespace tavro {

// Shifts <path>.1 .. <path>.(keep-1) up by one (dropping <path>.keep) and renames <path> to
// <path>.1. False when a step fails (the files are then left as they are from that step on).
bool rotateNumbered(const QString &path, int keep);

class RotatingFile {
public:
    // dirName inside the support directory; keep = number of rotated files kept (.1 .. .keep).
    RotatingFile(QString dirName, QString fileName, qint64 threshold, int keep);
    ~RotatingFile();
    RotatingFile(const RotatingFile &) = delete;
    RotatingFile &operator=(const RotatingFile &) = delete;
    RotatingFile(RotatingFile &&other) noexcept { *this = std::move(other); }
    RotatingFile &operator=(RotatingFile &&other) noexcept {
        if (this != &other) {
            close();
            m_dirName = std::move(other.m_dirName);
            m_fileName = std::move(other.m_fileName);
            m_threshold = other.m_threshold;
            m_keep = other.m_keep;
            m_path = std::move(other.m_path);
            m_nativePath = std::move(other.m_nativePath);
            m_ready = other.m_ready;
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }

    bool init();       // creates the directory; false (and stays not ready) on failure
    bool isReady() const { return m_ready; }
    QString path() const { return m_path; }
    // One queued step: init if needed, rotate if needed, append text plus a line feed. keepOpen:
    // more records follow at once, leave the file open for them (close() ends it).
    void write(const QByteArray &text, bool keepOpen = false);
    void close();
    void rotateIfNeeded();

private:
    QString m_dirName, m_fileName;
    qint64 m_threshold;
    int m_keep;
    QString m_path;
    QByteArray m_nativePath; // m_path for the system calls
    bool m_ready = false;
    int m_fd = -1; // open between records of a burst (POSIX)
};

} // namespace tavro
