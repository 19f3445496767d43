// Launch at login through the Task Scheduler: a per-user logon task with the highest privileges,
// registered from its XML in memory (a file the user can write could be swapped before an elevated
// schtasks read it). A Run value left by an older version is moved over and removed.
#include "platform/logon_task.h"
#include "platform/platform.h"
#include <QDir>
#include <windows.h>
#include <oleauto.h>
#include <taskschd.h>

namespace tavro::platform {
namespace {

// {0F87369F-A4E5-4CFC-BD3E-73E6154572DD}, Microsoft's published class of the scheduler service.
const CLSID kClsidTaskScheduler = {0x0f87369f, 0xa4e5, 0x4cfc, {0xbd, 0x3e, 0x73, 0xe6, 0x15, 0x45, 0x72, 0xdd}};
// {2FABA4C7-4DA9-4013-9697-20CC3FD40F85}
const IID kIidTaskService = {0x2faba4c7, 0x4da9, 0x4013, {0x96, 0x97, 0x20, 0xcc, 0x3f, 0xd4, 0x0f, 0x85}};
constexpr const wchar_t *kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

template <typename T>
struct ComPtr {
    T *p = nullptr;
    ~ComPtr() {
        if (p) p->Release();
    }
    T **out() { return &p; }
    T *operator->() const { return p; }
};

struct Bstr {
    BSTR b;
    explicit Bstr(const QString &s) : b(SysAllocString(reinterpret_cast<const OLECHAR *>(s.utf16()))) {}
    ~Bstr() { SysFreeString(b); }
};

// The scheduler's root folder, or null.
bool rootFolder(ComPtr<ITaskService> &service, ComPtr<ITaskFolder> &root) {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    (void)init; // already initialised in another mode is fine: COM is usable on this thread
    if (FAILED(CoCreateInstance(kClsidTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, kIidTaskService,
                                reinterpret_cast<void **>(service.out()))))
        return false;
    VARIANT empty;
    VariantInit(&empty);
    if (FAILED(service->Connect(empty, empty, empty, empty)))
        return false;
    Bstr path(QStringLiteral("\\"));
    return SUCCEEDED(service->GetFolder(path.b, root.out()));
}

class LogonTaskAutostart final : public Autostart {
public:
    void setup(const QString &appName, const QString &executable, const QStringList &args) override {
        m_appName = appName;
        m_task.userId = qEnvironmentVariable("USERDOMAIN") + QLatin1Char('\\') + qEnvironmentVariable("USERNAME");
        m_task.executable = QDir::toNativeSeparators(executable);
        m_task.arguments = args;
        m_task.description = appName;
        m_name = logonTaskName(appName, m_task.userId);
        migrateRunValue();
    }
    bool isEnabled() override {
        ComPtr<ITaskService> service;
        ComPtr<ITaskFolder> root;
        if (!rootFolder(service, root))
            return false;
        ComPtr<IRegisteredTask> task;
        Bstr name(m_name);
        return SUCCEEDED(root->GetTask(name.b, task.out()));
    }
    bool enable() override {
        ComPtr<ITaskService> service;
        ComPtr<ITaskFolder> root;
        if (!rootFolder(service, root))
            return false;
        Bstr name(m_name);
        Bstr xml(logonTaskXml(m_task));
        VARIANT empty;
        VariantInit(&empty);
        ComPtr<IRegisteredTask> task;
        return SUCCEEDED(root->RegisterTask(name.b, xml.b, TASK_CREATE_OR_UPDATE, empty, empty,
                                            TASK_LOGON_INTERACTIVE_TOKEN, empty, task.out()));
    }
    bool disable() override {
        ComPtr<ITaskService> service;
        ComPtr<ITaskFolder> root;
        if (!rootFolder(service, root))
            return false;
        Bstr name(m_name);
        const HRESULT hr = root->DeleteTask(name.b, 0);
        return SUCCEEDED(hr) || hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }

private:
    // An older version's HKCU Run value: the task takes over, then the value goes.
    void migrateRunValue() {
        HKEY key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return;
        const auto *value = reinterpret_cast<LPCWSTR>(m_appName.utf16());
        if (RegQueryValueExW(key, value, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS && enable())
            RegDeleteValueW(key, value);
        RegCloseKey(key);
    }

    QString m_appName, m_name;
    LogonTask m_task;
};

} // namespace

std::shared_ptr<Autostart> makeNativeAutostart() { return std::make_shared<LogonTaskAutostart>(); }

} // namespace tavro::platform
