/*
 * Keeps the tray icon, its tooltip and its menu in step with the connection status, and decides
 * what a window close does. The constructor only picks folders and facilities; init() extracts the
 * icons, shows the disconnected state and connects the signals. After that updateTray() and
 * setUnread() drive the display from m_lastStatus, m_hasUnread and the extracted paths in m_icons.
 * Menu clicks and window closes lead to the actions given to bindActions(), which may be unbound.
 */
#include "service/tray_service.h"
#include "platform/assets.h"
#include "platform/platform.h"
#include "platform/tray_facility.h"
#include "platform/window_facility.h"
#include "service/logging/app_logger.h"
#include "service/async.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#ifdef Q_OS_WIN
#include "platform/win/tray_balloon.h"
#endif

namespace tavro {
namespace {
const QString kTitle = QStringLiteral("Tavro Valdor");
const QString kMinimizedBody = QStringLiteral("Tavro Valdor 已最小化到托盘，跨境访问持续运行");

} // namespace

TrayService &TrayService::instance() {
    // Lives as long as the process; the facilities it drives release themselves before the app ends.
    static TrayService *service = new TrayService(Options{});
    return *service;
}

// Each option left empty or null is filled from the platform, so a caller can supply its own
// folders or facilities and leave the rest. The tray and window are not changed here; that waits
// for init().
TrayService::TrayService(Options options, QObject *parent) : QObject(parent), m_options(std::move(options)) {
    if (m_options.assetsDir.isEmpty())
        m_options.assetsDir = platform::assetsDir();
    if (m_options.supportDir.isEmpty())
        m_options.supportDir = platform::supportDir();
    m_tray = m_options.tray ? m_options.tray : platform::trayFacility();
    m_window = m_options.window ? m_options.window : platform::windowFacility();
}

TrayService::~TrayService() = default;

// The file's existence alone records that the minimized notice was shown. It lies in the support
// directory, so the record outlasts the process.
QString TrayService::flagFilePath() const {
    return platform::joinPath(m_options.supportDir, QStringLiteral("tray_notified.flag"));
}

QCoro::Task<> TrayService::init() {
    if (m_initialized)
        co_return;
    // Set before the work starts, so a second call returns at once. An icon that fails to extract
    // is therefore not tried again by this object.
    m_initialized = true;

    // Must come before any icon is chosen, because chooseIcon() looks only at the paths stored
    // here.
    m_icons = extractIcons();
    if (m_icons.gray)
        m_tray->setIcon(*m_icons.gray);
    m_tray->setToolTip(toolTipFor(ConnStatus::disconnected, std::nullopt, false));
    setMenuFor(ConnStatus::disconnected);

#ifdef Q_OS_WIN
    // Desktop notifications on Windows are this icon's balloons.
    std::weak_ptr<platform::TrayFacility> tray = m_tray;
    // The callback is held outside this object, so it captures a weak pointer: it neither keeps
    // the tray facility alive nor uses it after its release.
    platform::setTrayBalloon([tray](const QString &title, const QString &body) {
        if (auto t = tray.lock())
            t->showMessage(title, body);
    });
#endif

    connect(m_tray.get(), &platform::TrayFacility::primaryPressed, this, [this] { m_window->showAndFocus(); });
    connect(m_tray.get(), &platform::TrayFacility::secondaryPressed, this, [this] { m_tray->popUpMenu(); });
    connect(m_tray.get(), &platform::TrayFacility::menuItemClicked, this, &TrayService::onMenuItem);
    // A signal handler cannot await, so the coroutine is handed to detached().
    connect(m_window.get(), &platform::WindowFacility::closeRequested, this, [this] { detached(onWindowClose()); });
    // Comes after the connection above, so that a close request which is held back already has a
    // handler.
    m_window->setPreventClose(true);
}

void TrayService::bindActions(Action exitAction, Action toggleAction) {
    m_exitAction = std::move(exitAction);
    m_toggleAction = std::move(toggleAction);
}

QCoro::Task<> TrayService::runExitAction() {
    if (m_exitAction) {
        co_await m_exitAction();
    }
}

QCoro::Task<> TrayService::runToggleAction() {
    if (m_toggleAction) {
        co_await m_toggleAction();
    }
}

QCoro::Task<> TrayService::updateTray(ConnStatus status, std::optional<QString> exitAddress) {
    // A status that arrives before init() is dropped, not remembered: lastStatus() stays
    // disconnected until a later call.
    if (!m_initialized)
        co_return;
    m_lastStatus = status;
    // A missing address is stored as an empty string, while the tooltip gets the original
    // optional.
    m_lastExitIp = exitAddress.value_or(QString());
    const QString tip = toolTipFor(status, exitAddress, m_hasUnread);
    if (const auto icon = chooseIcon(status))
        m_tray->setIcon(*icon);
    m_tray->setToolTip(tip);
    setMenuFor(status);
}

QCoro::Task<> TrayService::setUnread(bool flag) {
    // Repeating the current value returns early, so the icon is set only on a real change.
    if (!m_initialized || flag == m_hasUnread)
        co_return;
    m_hasUnread = flag;
    // Only the icon follows at once; the tooltip takes the suffix at the next status change.
    if (const auto icon = chooseIcon(m_lastStatus))
        m_tray->setIcon(*icon);
}

// Closing has three outcomes: hide to the tray, run the bound exit action, or, with none bound,
// destroy the window directly. The preference is read at each close, so a change applies from the
// next one without a restart.
QCoro::Task<> TrayService::onWindowClose() {
    const bool toTray = co_await getCloseToTray();
    if (toTray) {
        m_window->hide();
        notifyMinimizedOnce();
        co_return;
    }
    if (m_exitAction) {
        co_await m_exitAction();
    } else {
        m_window->destroy();
    }
}

void TrayService::destroyIcon() { m_tray->destroy(); }
void TrayService::destroyWindow() { m_window->destroy(); }

// Depends on its arguments alone. A connected status with no address, or an empty one, shows a
// dash in its place, and the unread suffix comes last for every status.
QString TrayService::toolTipFor(ConnStatus status, const std::optional<QString> &exitAddress, bool unread) {
    QString tip;
    switch (status) {
    case ConnStatus::connecting:
        tip = QStringLiteral("连接中…");
        break;
    case ConnStatus::connected:
        tip = QStringLiteral("已连接 · 海外专线 · 出口 ") +
              (exitAddress && !exitAddress->isEmpty() ? *exitAddress : QStringLiteral("—"));
        break;
    case ConnStatus::reconnecting:
        tip = QStringLiteral("重连中…");
        break;
    case ConnStatus::disconnected:
    case ConnStatus::error:
        tip = QStringLiteral("Tavro Valdor · 未连接");
        break;
    }
    if (unread)
        tip += QStringLiteral(" · 有新提醒");
    return tip;
}

// The switch has no default, so a compiler that warns about unhandled enum values points here when
// a status is added. Until it is handled, such a status shows gray.
TrayService::IconColour TrayService::colourFor(ConnStatus status) {
    switch (status) {
    case ConnStatus::connected:
        return IconColour::green;
    case ConnStatus::connecting:
    case ConnStatus::reconnecting:
        return IconColour::yellow;
    case ConnStatus::disconnected:
    case ConnStatus::error:
        break;
    }
    return IconColour::gray;
}

// Reconnecting counts as an active connection and offers to disconnect; connecting still shows the
// connect label.
QString TrayService::toggleLabelFor(ConnStatus status) {
    return (status == ConnStatus::connected || status == ConnStatus::reconnecting) ? QStringLiteral("断开")
                                                                                   : QStringLiteral("连接");
}

// The slot points into m_icons without copying. An empty slot becomes an empty string, which
// chooseIcon() takes as a sign to try the next choice.
QString TrayService::iconPath(IconColour colour, bool dot) const {
    const std::optional<QString> *slot = nullptr;
    switch (colour) {
    case IconColour::gray:
        slot = dot ? &m_icons.grayDot : &m_icons.gray;
        break;
    case IconColour::green:
        slot = dot ? &m_icons.greenDot : &m_icons.green;
        break;
    case IconColour::yellow:
        slot = dot ? &m_icons.yellowDot : &m_icons.yellow;
        break;
    }
    return slot && *slot ? **slot : QString();
}

// For example, connected with unread news tries the green dot icon, then plain green. If both are
// missing the result is nullopt, and callers leave the current icon in place rather than show one
// of the wrong colour.
std::optional<QString> TrayService::chooseIcon(ConnStatus status) const {
    const IconColour colour = colourFor(status);
    // With unread news prefer the dot variant; a missing one falls back to the plain icon.
    QString path = m_hasUnread ? iconPath(colour, true) : QString();
    if (path.isEmpty())
        path = iconPath(colour, false);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

// The whole menu is set again on each status update because the toggle label depends on the
// status. The keys here must match those compared in onMenuItem().
void TrayService::setMenuFor(ConnStatus status) {
    m_tray->setMenu({
        {QStringLiteral("show_window"), QStringLiteral("显示主窗口")},
        {QStringLiteral("toggle_conn"), toggleLabelFor(status)},
        {QString(), QString(), true, false},
        {QStringLiteral("exit_app"), QStringLiteral("退出")},
    });
}

void TrayService::onMenuItem(const QString &key) {
    if (key == QLatin1String("show_window"))
        m_window->showAndFocus();
    else if (key == QLatin1String("toggle_conn"))
        runAction(m_toggleAction);
    else if (key == QLatin1String("exit_app"))
        runAction(m_exitAction);
}

// An unbound action makes the click do nothing. The click handler does not wait for the action to
// end.
void TrayService::runAction(const Action &action) {
    if (action)
        detached(action());
}

// Each icon is extracted on its own, so one failure empties only its own slot.
TrayService::IconPaths TrayService::extractIcons() {
    IconPaths paths;
    paths.gray = extractIfNeeded(QStringLiteral("tray_gray.ico"));
    paths.green = extractIfNeeded(QStringLiteral("tray_green.ico"));
    paths.yellow = extractIfNeeded(QStringLiteral("tray_yellow.ico"));
    paths.grayDot = extractIfNeeded(QStringLiteral("tray_gray_dot.ico"));
    paths.greenDot = extractIfNeeded(QStringLiteral("tray_green_dot.ico"));
    paths.yellowDot = extractIfNeeded(QStringLiteral("tray_yellow_dot.ico"));
    return paths;
}

// Copies one bundled icon into the support directory and returns the path of the copy, or nullopt
// on failure. The asset is read in full even when a copy exists, because its length decides
// whether that copy is kept.
std::optional<QString> TrayService::extractIfNeeded(const QString &name) {
    QFile asset(QDir(m_options.assetsDir).filePath(QStringLiteral("tray/") + name));
    if (!asset.open(QIODevice::ReadOnly)) {
        AppLogger::instance().warn(QStringLiteral("tray"), QStringLiteral("icon asset missing: ") + name);
        return std::nullopt;
    }
    const QByteArray bytes = asset.readAll();
    const QString dir = platform::joinPath(m_options.supportDir, QStringLiteral("tray"));
    const QString target = platform::joinPath(dir, name);
    // Same length means already extracted: leave it untouched.
    const QFileInfo existing(target);
    // A copy cut short by a failed write differs in length, so the next extraction writes it
    // again.
    if (existing.exists() && existing.size() == bytes.size())
        return target;
    if (!QDir().mkpath(dir))
        return std::nullopt;
    QFile out(target);
    // The steps run in order and stop at the first failure; a write that stores fewer bytes than
    // asked counts as one.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush()) {
        AppLogger::instance().warn(QStringLiteral("tray"), QStringLiteral("icon extract failed: ") + name);
        return std::nullopt;
    }
    return target;
}

void TrayService::notifyMinimizedOnce() {
    const QString flag = flagFilePath();
    if (QFileInfo::exists(flag))
        return;
    try {
        if (auto notifier = platform::Platform::get().notifier)
            notifier->show(kTitle, kMinimizedBody);
        // Written after the notice, so if show() throws, the flag is not created and the next
        // close tries again.
        QFile file(flag);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write("1");
            file.flush();
        }
    } catch (...) {
        // Best effort: the notice may then show again at the next close.
    }
}

} // namespace tavro
