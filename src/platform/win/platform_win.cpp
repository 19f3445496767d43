// Windows facilities: support directory under %APPDATA%, DPAPI-protected store, notifications
// through the tray icon's balloon (launch at login: logon_task_win.cpp).
#include "build_config.h"
#include "platform/file_secure_store.h"
#include "platform/store_key.h"
#include "platform/win/tray_balloon.h"
#include <QDir>
#include <windows.h>
#include <dpapi.h>

namespace tavro::platform {

QString supportDir() {
    // A non-empty override is returned exactly as given, without the product subfolders or
    // separator conversion.
    const QString overridden = BuildConfig::devOverride("TAVRO_SUPPORT_DIR");
    if (!overridden.isEmpty())
        return overridden;
    const QString appData = qEnvironmentVariable("APPDATA");
    // Without this check the result would begin with a backslash and point at the root of the
    // current drive; callers get an empty string instead.
    if (appData.isEmpty())
        return {};
    return QDir::toNativeSeparators(appData + QStringLiteral("\\com.tavro\\Tavro Valdor"));
}

QCoro::Task<QString> storeKeySource() { co_return QStringLiteral("DPAPI (current user)"); }

namespace {
// Both directions share one path: `protect` picks sealing or opening, and a failure of either
// gives nullopt, which differs from an empty result.
std::optional<QByteArray> dpapi(const QByteArray &in, bool protect) {
    DATA_BLOB input{static_cast<DWORD>(in.size()), reinterpret_cast<BYTE *>(const_cast<char *>(in.constData()))};
    DATA_BLOB output{};
    // With UI forbidden, a call that would need a prompt fails instead of waiting for the user.
    const BOOL ok = protect ? CryptProtectData(&input, L"tavro", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output)
                            : CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output);
    if (!ok)
        return std::nullopt;
    // The bytes are copied before LocalFree, since DPAPI allocates the output buffer and leaves
    // the caller to free it.
    QByteArray out(reinterpret_cast<const char *>(output.pbData), static_cast<qsizetype>(output.cbData));
    LocalFree(output.pbData);
    return out;
}

// DPAPI needs no key lookup: the user's logon protects it. A blob it cannot open is unreadable.
class DpapiCipher final : public StoreCipher {
public:
    Opened open(const QByteArray &sealed) override {
        const auto plain = dpapi(sealed, false);
        return plain ? Opened{Status::ok, *plain} : Opened{Status::unreadable, {}};
    }
    // The second argument is ignored.
    std::optional<QByteArray> seal(const QByteArray &plain, const QByteArray &) override { return dpapi(plain, true); }
    QString keySource() const override { return QStringLiteral("DPAPI (current user)"); }
};

class BalloonNotifier final : public Notifier {
public:
    QCoro::Task<> setup(QString) override { co_return; }
    void show(const QString &title, const QString &body) override { showTrayBalloon(title, body); }
};
} // namespace

std::shared_ptr<SecureStore> makeNativeSecureStore() {
    // The directory goes in as a function, so supportDir() is not evaluated here.
    return std::make_shared<FileSecureStore>([] { return supportDir(); }, std::make_shared<DpapiCipher>());
}
std::shared_ptr<Notifier> makeNativeNotifier() { return std::make_shared<BalloonNotifier>(); }

} // namespace tavro::platform
