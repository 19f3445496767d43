#pragma once
// The update screens: the banner announcing a found update (account screen, first), the check
// tile (account settings), and the flow both start: confirm, disconnect, the download dialog with
// progress and verification, and the hand-off to the updater, which ends the client.
#include "ui/kit/page_navigator.h"
#include "ui/kit/request_guard.h"
#include "service/update_service.h"
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace tavro {

class AppState;

namespace update_flow {
inline const QString kConfirmTail = QStringLiteral("升级将断开当前连接并重启应用。");
inline const QString kDownloadFailed = QStringLiteral("下载失败，请检查网络后重试。");
inline const QString kVerifyFailed = QStringLiteral("更新包校验失败，请重试。");
inline const QString kHandoffFailedTitle = QStringLiteral("更新启动失败");
inline const QString kUpToDate = QStringLiteral("已是最新版本");
inline const QString kCheckFailed = QStringLiteral("检查更新失败，请稍后重试");

ConfirmOptions confirmOptions(const UpdateInfo &info); // "升级到 v…", notes + tail, 取消 / 立即升级
QString bannerHeading(const UpdateInfo &info);         // "Tavro Valdor 有新版本 v…"
QString shownNotes(const UpdateInfo &info);            // the notes, or "" when blank
int percent(double fraction);                          // 0…100, halves upward
QString versionSubtitle(const QString &version);       // "当前版本 …" until known, then "当前版本 v…"

// What the download dialog shows for its state.
struct DownloadView {
    QString title;
    QString text;
    bool indeterminate = true;
    double fraction = 0;
    bool failed = false; // only then the "关闭" button
};
DownloadView downloadView(std::optional<double> fraction, bool verifying, const QString &error,
                          const QString &errorTitle = {});

UpdateInfo fromMap(const QVariantMap &map);
QVariantMap toMap(const UpdateInfo &info);
} // namespace update_flow

// startUpdateFlow for one screen: the object lives as long as the screen that started the flow,
// and every step after a wait runs only while it still does.
class UpdateFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool dialogOpen READ dialogOpen NOTIFY dialogChanged)
    Q_PROPERTY(QString dialogTitle READ dialogTitle NOTIFY dialogChanged)
    Q_PROPERTY(QString dialogText READ dialogText NOTIFY dialogChanged)
    Q_PROPERTY(bool indeterminate READ indeterminate NOTIFY dialogChanged)
    Q_PROPERTY(double progress READ progress NOTIFY dialogChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY dialogChanged)
public:
    // The steps the flow drives; the defaults use the process's state container.
    struct Deps {
        std::function<QCoro::Task<bool>(ConfirmOptions)> confirm;
        std::function<QCoro::Task<bool>()> disconnect; // true when the tunnel was up
        std::function<QCoro::Task<>()> reconnect;
        std::function<QCoro::Task<std::optional<QString>>(UpdateInfo, UpdateService::ProgressFn, std::shared_ptr<CancelToken>)>
            download;
        std::function<QCoro::Task<bool>(QString file, QString sha256)> verify;
        std::function<QCoro::Task<>(QString file, QString sha256)> handoff; // comes back only by an error
    };
    static Deps defaultDeps(AppState *state);

    explicit UpdateFlow(QObject *parent = nullptr);
    UpdateFlow(Deps deps, QObject *parent);
    ~UpdateFlow() override;

    // Runs the whole flow; ends when it does (never, when the hand-off ends the process).
    QCoro::Task<> run(UpdateInfo info);
    Q_INVOKABLE QCoro::QmlTask start(const QVariantMap &info);
    // The failure dialog's "关闭".
    Q_INVOKABLE void closeDialog();
    // The download dialog's "取消": stops the download (its partial file goes) or the check.
    Q_INVOKABLE void cancelDownload();

    bool running() const { return m_running; }
    bool dialogOpen() const { return m_dialogOpen; }
    QString dialogTitle() const { return m_view.title; }
    QString dialogText() const { return m_view.text; }
    bool indeterminate() const { return m_view.indeterminate; }
    double progress() const { return m_view.fraction; }
    bool failed() const { return m_view.failed; }

signals:
    void runningChanged();
    void dialogChanged();

private:
    QCoro::Task<std::optional<QString>> downloadDialog(UpdateInfo info);
    QCoro::Task<> showFailure(QString title, QString text);
    void openDialog();
    void setState(std::optional<double> fraction, bool verifying, QString error, QString errorTitle = {});

    Deps m_deps;
    bool m_running = false;
    bool m_dialogOpen = false;
    update_flow::DownloadView m_view;
    std::shared_ptr<nav_detail::Slot> m_closed; // settled by "关闭" (or the screen going away)
    std::shared_ptr<CancelToken> m_cancel;       // the running download's
};

// The banner: shown while availableUpdateProvider holds an update.
class UpdateBannerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(bool canDismiss READ canDismiss NOTIFY changed)
    Q_PROPERTY(QVariantMap info READ info NOTIFY changed)
public:
    explicit UpdateBannerModel(QObject *parent = nullptr);
    UpdateBannerModel(AppState *state, QObject *parent);

    bool shown() const { return m_info.has_value(); }
    QString heading() const { return m_info ? update_flow::bannerHeading(*m_info) : QString(); }
    QString notes() const { return m_info ? update_flow::shownNotes(*m_info) : QString(); }
    bool canDismiss() const { return m_info && !m_info->mandatory; }
    QVariantMap info() const { return m_info ? update_flow::toMap(*m_info) : QVariantMap(); }
    // "稍后": clears the offer (a later automatic check may bring it back).
    Q_INVOKABLE void dismiss();

signals:
    void changed();

private:
    void read();
    QPointer<AppState> m_state;
    std::optional<UpdateInfo> m_info;
};

// The check tile: the running version, a spinner while checking, and the check itself.
class CheckUpdateTileModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(tavro::UpdateFlow *flow READ flow WRITE setFlow NOTIFY flowChanged)
public:
    using CheckFn = std::function<QCoro::Task<UpdateService::CheckResult>()>;
    explicit CheckUpdateTileModel(QObject *parent = nullptr);
    CheckUpdateTileModel(CheckFn check, QString version, QObject *parent);

    QString subtitle() const { return update_flow::versionSubtitle(m_version); }
    bool checking() const { return m_checking; }
    UpdateFlow *flow() const { return m_flow; }
    void setFlow(UpdateFlow *flow);

    // A tap (ignored while checking): nothing newer or a failed check is a snack bar; a found
    // update starts the flow (it is not stored as the available update).
    QCoro::Task<> check();
    Q_INVOKABLE void tap();

signals:
    void changed();
    void flowChanged();

private:
    CheckFn m_check;
    QString m_version;
    bool m_checking = false;
    QPointer<UpdateFlow> m_flow;
};

} // namespace tavro
