// Windows: the core joins a job object that kills whatever is in it when its last handle closes.
// The only handle is the client's and is never closed, so the job ends exactly when the client
// does, crash or not.
#include "platform/child_lifetime.h"
#include "platform/platform.h"
#include <QProcess>
#include <windows.h>

namespace tavro::platform {
namespace {
QString lastError() { return QStringLiteral("0x%1").arg(GetLastError(), 8, 16, QLatin1Char('0')); }

HANDLE clientJob() {
    static const HANDLE job = [] {
        HANDLE h = CreateJobObjectW(nullptr, nullptr);
        if (!h) {
            notice(QStringLiteral("process"), QStringLiteral("job object not created: ") + lastError());
            return HANDLE(nullptr);
        }
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(h, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            notice(QStringLiteral("process"), QStringLiteral("job object not limited: ") + lastError());
            CloseHandle(h);
            return HANDLE(nullptr);
        }
        return h;
    }();
    return job;
}
} // namespace

void prepareChildToDieWithClient(QProcess &) { clientJob(); }

void childStarted(QProcess &process) {
    const HANDLE job = clientJob();
    const qint64 pid = process.processId();
    if (!job || pid <= 0)
        return;
    const HANDLE child = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(pid));
    if (!child) {
        notice(QStringLiteral("process"), QStringLiteral("child not opened for its job: ") + lastError());
        return;
    }
    if (!AssignProcessToJobObject(job, child))
        notice(QStringLiteral("process"), QStringLiteral("child not put in the job: ") + lastError());
    CloseHandle(child);
}

} // namespace tavro::platform
