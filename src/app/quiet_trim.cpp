#include "app/quiet_trim.h"
#include "ui/kit/page_navigator.h"
#include "platform/free_memory.h"
#include "state/app_state.h"
#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>

namespace tavro {

namespace {
constexpr int kQuietMs = 2000;

void releaseWhenQuiet(QQmlEngine *engine) {
    // Pages and dialogs that closed leave their script objects (and the C++ objects those hold)
    // until the script heap fills up; collected now, their memory is free before the heap is trimmed.
    if (engine)
        engine->collectGarbage();
    // The collection hands some objects to deleteLater: trim once those deletions have run.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &platform::releaseFreeMemory, Qt::QueuedConnection);
}
} // namespace

QuietTrim::QuietTrim(int quietMs, std::function<void()> release, QObject *parent)
    : QObject(parent), m_release(std::move(release)) {
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietMs);
    connect(&m_quiet, &QTimer::timeout, this, [this] { m_release(); });
}

void QuietTrim::noteRelease() { m_quiet.start(); }

void installQuietTrim(QQmlEngine *engine, QObject *parent) {
    const QPointer<QQmlEngine> scripts(engine);
    auto *trim = new QuietTrim(kQuietMs, [scripts] { releaseWhenQuiet(scripts); }, parent);
    PageNavigator *nav = PageNavigator::instance();
    // Only a page going away frees anything; a push allocates.
    QObject::connect(nav, &PageNavigator::depthChanged, trim, [scripts, trim, nav, depth = nav->depth()]() mutable {
        // Before a page is built, what the pages closed before it left behind is collected, so the
        // new page reuses that memory instead of growing the heap (a millisecond or two).
        if (nav->depth() > depth && scripts)
            scripts->collectGarbage();
        if (nav->depth() < depth)
            trim->noteRelease();
        depth = nav->depth();
    });
    if (AppState *state = AppState::current()) {
        QObject::connect(state->connStatus(), &ConnStatusController::statusChanged, trim,
                         [scripts, trim](ConnStatus, ConnStatus current) {
                             // Likewise before a connect builds its session.
                             if (current == ConnStatus::connecting && scripts)
                                 scripts->collectGarbage();
                             if (current == ConnStatus::connected || current == ConnStatus::disconnected)
                                 trim->noteRelease();
                         });
        QObject::connect(state, &AppState::homeTabChanged, trim, &QuietTrim::noteRelease);
    }
}

} // namespace tavro
