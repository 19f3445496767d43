#pragma once
// Launch at login on Windows: a per-user Task Scheduler logon task with the highest privileges. A
// Run value cannot start an administrator-only program elevated; a task can, without a prompt.
// Pure functions, so the task's XML is tested on every platform.
#include <QString>
#include <QStringList>

namespace tavro::platform {

struct LogonTask {
    QString userId;      // DOMAIN\user of the account the task starts for
    QString executable;  // native path of the program
    QStringList arguments;
    QString description;
};

// The task's name in the scheduler's root folder: one per user of the machine.
QString logonTaskName(const QString &appName, const QString &userId);

// Task Scheduler XML (schema 1.2) for the task: a logon trigger for that user, run interactively
// with the highest privileges, no time limit, never on battery terms, one instance.
QString logonTaskXml(const LogonTask &task);

} // namespace tavro::platform
