#pragma once
// Finds a newer client build offered by the backend, downloads it to update_cache, checks its
// SHA-256, and hands over to the updater script, which replaces the installation while we exit.
#include "api/cancel_token.h"
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace tavro {

class ApiClient;

// The update manifest as offered (immutable).
struct UpdateInfo {
    QString latest;
    qint64 latestBuild = 0;
    QString url;
    QString sha256;
    QString notes;
    bool mandatory = false;

    static UpdateInfo fromJson(const nlohmann::json &j);
    bool operator==(const UpdateInfo &) const = default;
};

class UpdateService : public QObject {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds checkReceive{5000};
        std::chrono::milliseconds downloadReceive{600000};
        std::chrono::milliseconds handoffDelay{2000}; // between starting the updater and exiting
    };
    using ProgressFn = std::function<void(qint64 received, qint64 total)>;
    using StopCoreFn = std::function<QCoro::Task<>()>;

    explicit UpdateService(ApiClient &client, QObject *parent = nullptr);
    // `stopCore` stops the proxy core before the updater starts (none: nothing runs to stop).
    UpdateService(ApiClient &client, Timing timing, StopCoreFn stopCore = {}, QObject *parent = nullptr);

    // Nothing when there is no newer build, and also on any failure.
    QCoro::Task<std::optional<UpdateInfo>> checkForUpdate();
    // The same check, telling "nothing newer" (a usable manifest that is not newer) from a check
    // that failed (no answer, an error status or `error`, a body that is no usable manifest).
    enum class CheckOutcome { update, upToDate, failed };
    struct CheckResult {
        CheckOutcome outcome = CheckOutcome::failed;
        std::optional<UpdateInfo> info; // set with `update`
    };
    QCoro::Task<CheckResult> checkForUpdateOutcome();
    // The downloaded package's path, or nothing (bad status, network error, time-out).
    QCoro::Task<std::optional<QString>> downloadUpdate(UpdateInfo info, ProgressFn onProgress = {},
                                                       std::shared_ptr<CancelToken> cancel = {});
    // An empty expected hash never verifies.
    static QCoro::Task<bool> verifySha256(QString file, QString expected);
    // Stops the core, starts the updater detached, waits, ends the process with code 0. Comes back
    // only by an error (script missing, updater not started), with the core already stopped.
    // `sha256` is the manifest's hash of the package: the updater checks it again just before it
    // installs, so a package changed after our own check is never installed.
    QCoro::Task<> handoffToUpdater(QString file, QString sha256);

    // The running client's version and build (the package information; tests override it).
    void setRunningVersion(QString version, QString build);
    QString runningVersion() const { return m_runningVersion; }

    static std::array<int, 3> parseSemver(const QString &text);
    static bool isNewer(const QString &latest, qint64 latestBuild, const QString &current,
                        qint64 currentBuild);
    static qint64 asInt(const nlohmann::json &value);
    static QString basename(const QString &path);
    static QString cacheDir();

private:
    ApiClient &m_client;
    Timing m_timing;
    StopCoreFn m_stopCore;
    QString m_runningVersion;
    QString m_runningBuild;
};

} // namespace tavro
