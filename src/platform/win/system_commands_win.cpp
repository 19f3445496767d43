// Windows: the process token for the administrator check, a process snapshot for this client's own
// cores (the client runs elevated, so an image-name kill would end every user's and product's
// sing-box.exe), netsh for the adapter.
#include "platform/assets.h"
#include "platform/command_runner.h"
#include "platform/platform.h"
#include "platform/system_commands.h"
#include <QFileInfo>
#include <functional>
#include <vector>
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <tlhelp32.h>

namespace tavro::platform {
namespace {

// Calls `act` with a handle (query and terminate rights) to each live process of this session, other
// than this one, whose image is exactly the file `executablePath`; returns how many there were.
int forEachOwnRunFrom(const QString &executablePath, const std::function<void(HANDLE)> &act) {
    const QString wanted = QFileInfo(executablePath).canonicalFilePath();
    if (wanted.isEmpty())
        return 0; // no such file: nothing can run from it
    const DWORD self = GetCurrentProcessId();
    DWORD ownSession = 0;
    if (!ProcessIdToSessionId(self, &ownSession))
        return 0;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    int found = 0;
    std::vector<wchar_t> image(32768); // the longest path Windows allows
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        DWORD session = 0;
        if (entry.th32ProcessID == self || !ProcessIdToSessionId(entry.th32ProcessID, &session) || session != ownSession)
            continue; // another session's process, however its file is named
        const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
        if (!process)
            continue;
        DWORD length = DWORD(image.size());
        DWORD exitCode = 0;
        // A process that has ended but is still held open no longer counts.
        if (QueryFullProcessImageNameW(process, 0, image.data(), &length) &&
            sameWindowsPath(QString::fromWCharArray(image.data(), int(length)), wanted) &&
            GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE) {
            ++found;
            act(process);
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

class WindowsSystemCommands final : public SystemCommands {
public:
    // Asked of the process token itself: `net session` also fails for an administrator whenever
    // the Server service is stopped.
    QCoro::Task<bool> isElevated() override {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            co_return false;
        TOKEN_ELEVATION elevation{};
        DWORD size = 0;
        const bool ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
        CloseHandle(token);
        co_return ok && elevation.TokenIsElevated != 0;
    }
    QCoro::Task<bool> coreProcessExists() override { co_return forEachOwnRunFrom(coreProgramPath(), [](HANDLE) {}) > 0; }
    // TerminateProcess only starts the end; the caller settles and looks again.
    QCoro::Task<> killCoreProcesses() override {
        forEachOwnRunFrom(coreProgramPath(), [](HANDLE process) { TerminateProcess(process, 1); });
        co_return;
    }
    QCoro::Task<> disableTunAdapter() override {
        const QStringList args{QStringLiteral("interface"), QStringLiteral("set"), QStringLiteral("interface"),
                               QStringLiteral("name=tavro-tun"), QStringLiteral("admin=disabled")};
        co_await runCommand(QStringLiteral("netsh"), args);
    }
};
} // namespace

bool controlListenerIsOwn(quint16 port, qint64 pid) {
    ULONG size = 0;
    GetExtendedTcpTable(nullptr, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0);
    std::vector<unsigned char> buffer(size + 4096); // the table may grow between the two calls
    size = ULONG(buffer.size());
    auto *table = reinterpret_cast<MIB_TCPTABLE_OWNER_PID *>(buffer.data());
    if (GetExtendedTcpTable(table, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0) != NO_ERROR)
        return false; // unknown is not ours: the caller waits and asks again
    std::vector<TcpListener> rows;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID &r = table->table[i];
        rows.push_back({ntohl(r.dwLocalAddr), ntohs(quint16(r.dwLocalPort)), qint64(r.dwOwningPid)});
    }
    return loopbackListenersOwnedBy(rows, port, pid);
}

std::shared_ptr<SystemCommands> makeNativeSystemCommands() { return std::make_shared<WindowsSystemCommands>(); }

} // namespace tavro::platform
