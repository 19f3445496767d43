#pragma once
// "导出日志": one zip for support with the application log and its rotations, the crash reports,
// the core's logs and a support snapshot. Every file is redacted again on the way in: the secrets
// this client holds (tokens, device identifier, control secret) wherever they stand, the log
// redactor's rules, and mobile numbers.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace tavro::logexport {

// "tavro-logs-2026-12-16.zip"
QString fileName(const QDate &date);

struct Source {
    QString path; // on disk
    QString name; // inside the zip: its path below the support directory, '/'-separated
};
// What goes in, oldest rotation last: logs/*, crash/*, sidecar/singbox_stdout.log* and
// sidecar/singbox_stderr.log*. Missing directories add nothing.
QList<Source> sources(const QString &supportDir);

// A file's text as it enters the zip.
QString redact(const QString &text, const QStringList &secrets);

// Writes the zip (atomically) with every source and "support-snapshot.txt"; false when it cannot
// be written (an unreadable source is left out).
bool write(const QString &target, const QString &supportDir, const QString &snapshot, const QStringList &secrets);

} // namespace tavro::logexport
