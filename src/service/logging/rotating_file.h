#pragma once
// The file half shared by the log and the crash report file: lazy initialisation retried by the
// next write, size-triggered rotation into numbered files, append with flush. Worker thread only.
#include <QByteArray>
#include <QString>

namespace tavro {

// Shifts <path>.1 .. <path>.(keep-1) up by one (dropping <path>.keep) and renames <path> to
// <path>.1. False when a step fails (the files are then left as they are from that step on).
bool rotateNumbered(const QString &path, int keep);

class RotatingFile {
public:
    // dirName inside the support directory; keep = number of rotated files kept (.1 .. .keep).
    RotatingFile(QString dirName, QString fileName, qint64 threshold, int keep);

    bool init();       // creates the directory; false (and stays not ready) on failure
    bool isReady() const { return m_ready; }
    QString path() const { return m_path; }
    // One queued step: init if needed, rotate if needed, append text plus a line feed.
    void write(const QByteArray &text);
    void rotateIfNeeded();

private:
    QString m_dirName, m_fileName;
    qint64 m_threshold;
    int m_keep;
    QString m_path;
    bool m_ready = false;
};

} // namespace tavro
