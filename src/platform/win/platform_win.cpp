// Windows facilities: support directory under %APPDATA%, DPAPI-protected store, HKCU Run key for
// launch at login, notifications through the tray icon's balloon.
#include "platform/file_secure_store.h"
#include "platform/store_key.h"
#include "platform/win/tray_balloon.h"
#include <QDir>
#include <windows.h>
#include <dpapi.h>

namespace tavro::platform {

QString supportDir() {
    const QString overridden = qEnvironmentVariable("TAVRO_SUPPORT_DIR");
    if (!overridden.isEmpty())
        return overridden;
    const QString appData = qEnvironmentVariable("APPDATA");
    if (appData.isEmpty())
        return {};
    return QDir::toNativeSeparators(appData + QStringLiteral("\\com.tavro\\Tavro Valdor"));
}

QString storeKeySource() { return QStringLiteral("DPAPI (current user)"); }

namespace {
std::optional<QByteArray> dpapi(const QByteArray &in, bool protect) {
    DATA_BLOB input{static_cast<DWORD>(in.size()), reinterpret_cast<BYTE *>(const_cast<char *>(in.constData()))};
    DATA_BLOB output{};
    const BOOL ok = protect ? CryptProtectData(&input, L"tavro", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output)
                            : CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output);
    if (!ok)
        return std::nullopt;
    QByteArray out(reinterpret_cast<const char *>(output.pbData), static_cast<qsizetype>(output.cbData));
    LocalFree(output.pbData);
    return out;
}

class RunKeyAutostart final : public Autostart {
public:
    void setup(const QString &appName, const QString &executable, const QStringList &args) override {
        m_name = appName;
        m_command = QLatin1Char('"') + QDir::toNativeSeparators(executable) + QLatin1Char('"');
        for (const auto &a : args)
            m_command += QStringLiteral(" \"%1\"").arg(a);
    }
    bool isEnabled() override {
        HKEY key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            return false;
        const bool present = RegQueryValueExW(key, reinterpret_cast<LPCWSTR>(m_name.utf16()), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(key);
        return present;
    }
    bool enable() override {
        HKEY key;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return false;
        const auto *data = reinterpret_cast<const BYTE *>(m_command.utf16());
        const DWORD bytes = static_cast<DWORD>((m_command.size() + 1) * sizeof(wchar_t));
        const bool ok = RegSetValueExW(key, reinterpret_cast<LPCWSTR>(m_name.utf16()), 0, REG_SZ, data, bytes) == ERROR_SUCCESS;
        RegCloseKey(key);
        return ok;
    }
    bool disable() override {
        HKEY key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return true;
        const LSTATUS s = RegDeleteValueW(key, reinterpret_cast<LPCWSTR>(m_name.utf16()));
        RegCloseKey(key);
        return s == ERROR_SUCCESS || s == ERROR_FILE_NOT_FOUND;
    }

private:
    static constexpr const wchar_t *kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    QString m_name, m_command;
};

class BalloonNotifier final : public Notifier {
public:
    QCoro::Task<> setup(QString) override { co_return; }
    void show(const QString &title, const QString &body) override { showTrayBalloon(title, body); }
};
} // namespace

std::shared_ptr<SecureStore> makeNativeSecureStore() {
    return std::make_shared<FileSecureStore>([] { return supportDir(); },
                                             [](const QByteArray &p) { return dpapi(p, true); },
                                             [](const QByteArray &s) { return dpapi(s, false); });
}
std::shared_ptr<Autostart> makeNativeAutostart() { return std::make_shared<RunKeyAutostart>(); }
std::shared_ptr<Notifier> makeNativeNotifier() { return std::make_shared<BalloonNotifier>(); }

} // namespace tavro::platform
