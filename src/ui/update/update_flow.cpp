#include "ui/update/update_flow.h"
#include "service/logging/app_logger.h"
#include "state/app_state.h"
#include "state/conn_status_controller.h"
#include <QCoro/QCoroTimer>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tavro {

namespace update_flow {

ConfirmOptions confirmOptions(const UpdateInfo &info) {
    ConfirmOptions o;
    o.title = QStringLiteral("升级到 v") + info.latest;
    o.text = info.notes.trimmed().isEmpty() ? kConfirmTail : info.notes + QStringLiteral("\n\n") + kConfirmTail;
    o.no = QStringLiteral("取消");
    o.yes = QStringLiteral("立即升级");
    return o;
}

QString bannerHeading(const UpdateInfo &info) { return QStringLiteral("Tavro Valdor 有新版本 v") + info.latest; }

QString shownNotes(const UpdateInfo &info) { return info.notes.trimmed().isEmpty() ? QString() : info.notes; }

int percent(double fraction) {
    const double p = std::clamp(fraction * 100.0, 0.0, 100.0);
    return int(std::floor(p + 0.5));
}

QString versionSubtitle(const QString &version) {
    return version.isEmpty() ? QStringLiteral("当前版本 …") : QStringLiteral("当前版本 v") + version;
}

DownloadView downloadView(std::optional<double> fraction, bool verifying, const QString &error, const QString &errorTitle) {
    DownloadView v;
    if (!error.isEmpty()) {
        v.title = errorTitle.isEmpty() ? QStringLiteral("更新失败") : errorTitle;
        v.text = error;
        v.failed = true;
        v.indeterminate = false;
        return v;
    }
    v.title = QStringLiteral("正在下载更新");
    if (verifying) {
        v.text = QStringLiteral("正在校验更新包…");
    } else if (fraction) {
        v.indeterminate = false;
        v.fraction = std::clamp(*fraction, 0.0, 1.0);
        v.text = QStringLiteral("已下载 ") + QString::number(percent(*fraction)) + QStringLiteral("%");
    } else {
        v.text = QStringLiteral("正在下载…");
    }
    return v;
}

UpdateInfo fromMap(const QVariantMap &map) {
    UpdateInfo info;
    info.latest = map.value(QStringLiteral("latest")).toString();
    info.latestBuild = map.value(QStringLiteral("latestBuild")).toLongLong();
    info.url = map.value(QStringLiteral("url")).toString();
    info.sha256 = map.value(QStringLiteral("sha256")).toString();
    info.notes = map.value(QStringLiteral("notes")).toString();
    info.mandatory = map.value(QStringLiteral("mandatory")).toBool();
    return info;
}

QVariantMap toMap(const UpdateInfo &u) {
    return {{QStringLiteral("latest"), u.latest}, {QStringLiteral("latestBuild"), u.latestBuild},
            {QStringLiteral("url"), u.url},       {QStringLiteral("sha256"), u.sha256},
            {QStringLiteral("notes"), u.notes},   {QStringLiteral("mandatory"), u.mandatory}};
}

} // namespace update_flow

namespace {
const QString kTag = QStringLiteral("update");

QCoro::Task<bool> disconnectQuietly(QPointer<ConnStatusController> controller) {
    if (!controller)
        co_return false;
    const bool wasUp = controller->status() != ConnStatus::disconnected;
    try {
        QCoro::Task<QString> disconnecting = controller->disconnect();
        co_await disconnecting;
    } catch (...) {
        // The flow goes on whatever the disconnect says.
    }
    co_return wasUp;
}

QCoro::Task<> reconnectQuietly(QPointer<ConnStatusController> controller) {
    if (!controller)
        co_return;
    try {
        QCoro::Task<QString> connecting = controller->connect();
        co_await connecting;
    } catch (...) {
        // The connection screen shows how the connect ended.
    }
}

QCoro::Task<> handoffWith(QPointer<AppState> state, QString file, QString sha256) {
    if (!state)
        throw std::runtime_error("state container gone");
    // The updater checks the package against the manifest's hash once more before it installs.
    QCoro::Task<> handing = state->updateService().handoffToUpdater(std::move(file), std::move(sha256));
    co_await handing;
}

// One turn of the event loop, so a state just set is drawn before a long step starts.
QCoro::Task<> yieldToEventLoop() {
    QCoro::Task<> turn = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await turn;
}
} // namespace

// ---- UpdateFlow

UpdateFlow::Deps UpdateFlow::defaultDeps(AppState *stateRaw) {
    QPointer<AppState> state(stateRaw);
    Deps d;
    d.confirm = [](ConfirmOptions o) { return PageNavigator::instance()->confirm(std::move(o)); };
    d.disconnect = [state] { return disconnectQuietly(state ? state->connStatus() : nullptr); };
    d.reconnect = [state] { return reconnectQuietly(state ? state->connStatus() : nullptr); };
    d.download = [state](UpdateInfo info, UpdateService::ProgressFn onProgress,
                         std::shared_ptr<CancelToken> cancel) -> QCoro::Task<std::optional<QString>> {
        if (!state)
            return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
        return state->updateService().downloadUpdate(std::move(info), std::move(onProgress), std::move(cancel));
    };
    d.verify = [](QString file, QString sha) { return UpdateService::verifySha256(std::move(file), std::move(sha)); };
    d.handoff = [state](QString file, QString sha256) {
        return handoffWith(state, std::move(file), std::move(sha256));
    };
    return d;
}

UpdateFlow::UpdateFlow(QObject *parent) : UpdateFlow(defaultDeps(AppState::current()), parent) {}

UpdateFlow::UpdateFlow(Deps deps, QObject *parent) : QObject(parent), m_deps(std::move(deps)) {}

UpdateFlow::~UpdateFlow() {
    // A flow waiting on "关闭" goes on, finds the screen gone and stops.
    nav_detail::settle(m_closed, false);
}

QCoro::QmlTask UpdateFlow::start(const QVariantMap &info) { return run(update_flow::fromMap(info)); }

// Coroutine bodies below take their texts from here and await only named locals: GCC 12
// mishandles QStringLiteral and temporaries that live across a suspension.
namespace {
const QString kHandoffLog = QStringLiteral("hand-off to the updater");
const QString kHandoffNoTakeover = QStringLiteral("更新程序未能接管安装");
const QString kUnknownError = QStringLiteral("未知错误");
const QString kHandoffFailedLog = QStringLiteral("hand-off failed: ");
const QString kDownloadStartedLog = QStringLiteral("download started");
const QString kVerifyingLog = QStringLiteral("verifying package");
const QString kVerifyFailedLog = QStringLiteral("package failed verification; deleted");
const QString kCancelledLog = QStringLiteral("download cancelled");
} // namespace

QCoro::Task<> UpdateFlow::run(UpdateInfo info) {
    if (m_running)
        co_return;
    QPointer self(this);
    const Deps deps = m_deps; // the steps outlive a screen that goes away mid-flow
    m_running = true;
    emit runningChanged();
    struct Done { // the flow ends on every path, also when the screen went away
        QPointer<UpdateFlow> flow;
        ~Done() {
            if (flow) {
                flow->m_running = false;
                emit flow->runningChanged();
            }
        }
    } done{self};

    ConfirmOptions question = update_flow::confirmOptions(info);
    QCoro::Task<bool> asking = deps.confirm(std::move(question));
    const bool yes = co_await asking;
    if (!self || !yes)
        co_return;
    // Download and check through the tunnel as it is: only the hand-off itself takes it down.
    QCoro::Task<std::optional<QString>> downloading = downloadDialog(info);
    const std::optional<QString> file = co_await downloading;
    if (!self || !file)
        co_return;
    QCoro::Task<bool> disconnecting = deps.disconnect();
    const bool wasUp = co_await disconnecting;

    QString reason;
    try {
        AppLogger::instance().info(kTag, kHandoffLog);
        QCoro::Task<> handing = deps.handoff(*file, info.sha256);
        co_await handing;
        reason = kHandoffNoTakeover;
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    } catch (...) {
        reason = kUnknownError;
    }
    // Still here: the hand-off failed after the core was stopped. A tunnel that was up comes back
    // before the failure is shown.
    AppLogger::instance().warn(kTag, kHandoffFailedLog + reason);
    if (wasUp) {
        QCoro::Task<> reconnecting = deps.reconnect();
        co_await reconnecting;
    }
    if (self) {
        QCoro::Task<> failing = showFailure(update_flow::kHandoffFailedTitle, reason);
        co_await failing;
    }
}

QCoro::Task<std::optional<QString>> UpdateFlow::downloadDialog(UpdateInfo info) {
    QPointer self(this);
    const Deps deps = m_deps;
    openDialog();
    QCoro::Task<> drawn = yieldToEventLoop(); // the download starts once the dialog is drawn
    co_await drawn;
    if (!self || !m_dialogOpen)
        co_return std::nullopt;

    AppLogger::instance().info(kTag, kDownloadStartedLog);
    auto cancel = std::make_shared<CancelToken>();
    m_cancel = cancel;
    UpdateService::ProgressFn onProgress = [self](qint64 received, qint64 total) {
        if (!self || !self->m_dialogOpen)
            return;
        self->setState(total >= 1 ? std::optional<double>(double(received) / double(total)) : std::nullopt, false, {});
    };
    QCoro::Task<std::optional<QString>> downloading = deps.download(info, onProgress, cancel);
    const std::optional<QString> file = co_await downloading;
    if (!self || !m_dialogOpen)
        co_return std::nullopt;
    if (!file) {
        QCoro::Task<> failing = showFailure(QString(), update_flow::kDownloadFailed);
        co_await failing;
        co_return std::nullopt;
    }

    setState(std::nullopt, true, QString());
    AppLogger::instance().info(kTag, kVerifyingLog);
    QCoro::Task<> shown = yieldToEventLoop();
    co_await shown;
    QCoro::Task<bool> checking = deps.verify(*file, info.sha256);
    const bool verified = co_await checking;
    if (cancel->isCancelled()) {
        QFile::remove(*file);
        co_return std::nullopt;
    }
    if (verified) {
        if (self && m_dialogOpen) {
            m_dialogOpen = false;
            emit dialogChanged();
        }
        co_return self ? file : std::nullopt;
    }
    // A package that failed its check is never left behind, whatever happens to the screen.
    QFile::remove(*file);
    AppLogger::instance().warn(kTag, kVerifyFailedLog);
    if (!self || !m_dialogOpen)
        co_return std::nullopt;
    QCoro::Task<> failing = showFailure(QString(), update_flow::kVerifyFailed);
    co_await failing;
    co_return std::nullopt;
}

QCoro::Task<> UpdateFlow::showFailure(QString title, QString text) {
    auto closed = std::make_shared<nav_detail::Slot>();
    m_closed = closed;
    m_dialogOpen = true;
    setState(std::nullopt, false, text, title);
    nav_detail::SlotAwaiter untilClosed{closed};
    co_await untilClosed;
}

void UpdateFlow::openDialog() {
    m_dialogOpen = true;
    setState(std::nullopt, false, {});
}

void UpdateFlow::setState(std::optional<double> fraction, bool verifying, QString error, QString errorTitle) {
    m_view = update_flow::downloadView(fraction, verifying, error, errorTitle);
    emit dialogChanged();
}

void UpdateFlow::cancelDownload() {
    if (!m_dialogOpen || m_view.failed || !m_cancel)
        return;
    AppLogger::instance().info(kTag, kCancelledLog);
    m_cancel->cancel();
    m_dialogOpen = false;
    emit dialogChanged();
}

void UpdateFlow::closeDialog() {
    if (!m_view.failed) // no way to cancel a running download or check
        return;
    m_dialogOpen = false;
    emit dialogChanged();
    nav_detail::settle(m_closed, true);
}

// ---- UpdateBannerModel

UpdateBannerModel::UpdateBannerModel(QObject *parent) : UpdateBannerModel(AppState::current(), parent) {}

UpdateBannerModel::UpdateBannerModel(AppState *state, QObject *parent) : QObject(parent), m_state(state) {
    if (m_state)
        connect(m_state, &AppState::availableUpdateChanged, this, &UpdateBannerModel::read);
    read();
}

void UpdateBannerModel::read() {
    m_info = m_state ? m_state->availableUpdate() : std::nullopt;
    emit changed();
}

void UpdateBannerModel::dismiss() {
    if (m_state && canDismiss())
        m_state->dismissAvailableUpdate();
}

// ---- CheckUpdateTileModel

namespace {
CheckUpdateTileModel::CheckFn defaultCheck() {
    return []() -> QCoro::Task<UpdateService::CheckResult> {
        AppState *state = AppState::current();
        if (!state)
            return []() -> QCoro::Task<UpdateService::CheckResult> { co_return UpdateService::CheckResult{}; }();
        return state->updateService().checkForUpdateOutcome();
    };
}
QString defaultVersion() {
    AppState *state = AppState::current();
    return state ? state->updateService().runningVersion() : QString();
}
} // namespace

CheckUpdateTileModel::CheckUpdateTileModel(QObject *parent) : CheckUpdateTileModel(defaultCheck(), defaultVersion(), parent) {}

CheckUpdateTileModel::CheckUpdateTileModel(CheckFn check, QString version, QObject *parent)
    : QObject(parent), m_check(std::move(check)), m_version(std::move(version)) {}

void CheckUpdateTileModel::setFlow(UpdateFlow *flow) {
    if (m_flow == flow)
        return;
    m_flow = flow;
    emit flowChanged();
}

void CheckUpdateTileModel::tap() { [[maybe_unused]] auto task = check(); }

QCoro::Task<> CheckUpdateTileModel::check() {
    if (m_checking)
        co_return;
    QPointer self(this);
    BusyScope checking(this, &CheckUpdateTileModel::m_checking, &CheckUpdateTileModel::changed);
    const CheckFn ask = m_check;
    QCoro::Task<UpdateService::CheckResult> asking = ask();
    const UpdateService::CheckResult result = co_await asking;
    if (!self)
        co_return;
    checking.release();
    switch (result.outcome) {
    case UpdateService::CheckOutcome::upToDate:
        PageNavigator::instance()->showSnack(update_flow::kUpToDate);
        break;
    case UpdateService::CheckOutcome::failed:
        PageNavigator::instance()->showSnack(update_flow::kCheckFailed);
        break;
    case UpdateService::CheckOutcome::update:
        if (m_flow && result.info) {
            [[maybe_unused]] auto flow = m_flow->run(*result.info); // runs on its own
        }
        break;
    }
}

} // namespace tavro
