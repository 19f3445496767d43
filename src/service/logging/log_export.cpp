/*
 * Collects the log files below the support directory, redacts each one and packs them with a
 * snapshot into a single zip. write drives the rest: sources lists the files, redact cleans their
 * text and storedZip builds the archive. Everything is held in memory until the archive is
 * complete, and only then is the target opened.
 */
#include "service/logging/log_export.h"
#include "service/logging/log_redactor.h"
#include "service/logging/stored_zip.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>

namespace tavro::logexport {

QString fileName(const QDate &date) {
    return QStringLiteral("tavro-logs-%1.zip").arg(date.toString(QStringLiteral("yyyy-MM-dd")));
}

QList<Source> sources(const QString &supportDir) {
    QList<Source> out;
    const auto add = [&](const QString &dirName, const QStringList &patterns) {
        const QDir dir(QDir(supportDir).filePath(dirName));
        for (const QFileInfo &f : dir.entryInfoList(patterns, QDir::Files | QDir::NoSymLinks, QDir::Name))
            out.push_back({f.filePath(), dirName + QLatin1Char('/') + f.fileName()});
    };
    // An empty pattern list takes every file in the directory; symbolic links are skipped, so a
    // link there cannot pull in a file from elsewhere.
    add(QStringLiteral("logs"), {});
    add(QStringLiteral("crash"), {});
    add(QStringLiteral("sidecar"), {QStringLiteral("singbox_stdout.log*"), QStringLiteral("singbox_stderr.log*")});
    return out;
}

QString redact(const QString &text, const QStringList &secrets) {
    // Secrets under 8 characters are not replaced, since an empty or very short one would match
    // all over ordinary text.
    QString t = text;
    // Exact values first: a token of a shape no rule knows still never leaves.
    for (const QString &secret : secrets)
        if (secret.size() >= 8)
            t.replace(secret, QStringLiteral("<secret>"));
    t = LogRedactor::redact(t);
    // 13812345678 becomes 138****5678. The lookarounds demand exactly eleven digits, so part of a
    // longer number is left alone.
    static const QRegularExpression mobile(QStringLiteral("(?<![0-9])(1[3-9][0-9])[0-9]{4}([0-9]{4})(?![0-9])"));
    t.replace(mobile, QStringLiteral("\\1****\\2"));
    return t;
}

bool write(const QString &target, const QString &supportDir, const QString &snapshot, const QStringList &secrets) {
    QList<ZipMember> members;
    for (const Source &s : sources(supportDir)) {
        QFile f(s.path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        members.push_back({s.name, redact(text, secrets).toUtf8(), QFileInfo(f).lastModified()});
    }
    members.push_back({QStringLiteral("support-snapshot.txt"), redact(snapshot + QLatin1Char('\n'), secrets).toUtf8(),
                       QDateTime::currentDateTime()});
    const QByteArray zip = storedZip(members);
    QSaveFile out(target);
    // QSaveFile writes to a temporary file and commit puts it in place, so a failed open or a
    // short write leaves an existing target untouched.
    return out.open(QIODevice::WriteOnly) && out.write(zip) == zip.size() && out.commit();
}

} // namespace tavro::logexport
