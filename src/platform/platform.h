#pragma once
// One small interface per outside facility. The Windows implementations ship in the product; the
// Linux ones really work here. Tests inject fakes through Platform::set().
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace tavro::platform {

// The per-user application support directory (not created here). Empty when it cannot be obtained.
// TAVRO_SUPPORT_DIR overrides it in development builds (demos and tests).
QString supportDir();
// The roaming application data directory of earlier builds' layout (the APPDATA variable); empty when unset.
QString appDataEnv();
// Paths inside the support directory are joined with the platform's separator.
QString joinPath(const QString &a, const QString &b);

// Things the platform layer wants in the application log (it does not know the logger): the
// composition root sets the sink; until then they go to the console.
using NoticeSink = std::function<void(const QString &tag, const QString &message)>;
void setNoticeSink(NoticeSink sink);
void notice(const QString &tag, const QString &message);

// Per-user encrypted key-value store kept in one file inside the support directory. A missing,
// corrupt or undecryptable file reads as empty.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

class Autostart {
public:
    virtual ~Autostart() = default;
    virtual void setup(const QString &appName, const QString &executable, const QStringList &args) = 0;
    virtual bool isEnabled() = 0;
    virtual bool enable() = 0;
    virtual bool disable() = 0;
};

class Notifier {
public:
    virtual ~Notifier() = default;
    virtual QCoro::Task<> setup(QString appName) = 0;
    // Best effort: a missing notification service only loses the notification.
    virtual void show(const QString &title, const QString &body) = 0;
};

// The process-wide set of facilities, chosen at composition time.
struct Platform {
    std::shared_ptr<SecureStore> secureStore;
    std::shared_ptr<Autostart> autostart;
    std::shared_ptr<Notifier> notifier;

    static Platform &get();          // the native set, created on first use
    static void set(Platform facilities); // tests and composition root
    static Platform makeNative();
};

std::shared_ptr<SecureStore> makeNativeSecureStore();
std::shared_ptr<Autostart> makeNativeAutostart();
std::shared_ptr<Notifier> makeNativeNotifier();

} // namespace tavro::platform
