/*
 * Joins paths and reads APPDATA; joinPath() returns an absolute `b` unchanged.
 */
#include "platform/platform.h"
#include <QDir>

namespace tavro::platform {

QString joinPath(const QString &a, const QString &b) { return QDir(a).filePath(b); }

QString appDataEnv() { return qEnvironmentVariable("APPDATA"); }

} // namespace tavro::platform
