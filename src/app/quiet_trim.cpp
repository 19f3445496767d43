#include "app/quiet_trim.h"
#include "ui/kit/page_navigator.h"
#include "platform/free_memory.h"
#include "state/app_state.h"

namespace tavro {

namespace {
constexpr int kQuietMs = 2000;
}

QuietTrim::QuietTrim(int quietMs, std::function<void()> release, QObject *parent)
    : QObject(parent), m_release(std::move(release)) {
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietMs);
    connect(&m_quiet, &QTimer::timeout, this, [this] { m_release(); });
}

void QuietTrim::noteRelease() { m_quiet.start(); }

void installQuietTrim(QObject *parent) {
    auto *trim = new QuietTrim(kQuietMs, &platform::releaseFreeMemory, parent);
    PageNavigator *nav = PageNavigator::instance();
    // Only a page going away frees anything; a push allocates.
    QObject::connect(nav, &PageNavigator::depthChanged, trim, [trim, nav, depth = nav->depth()]() mutable {
        if (nav->depth() < depth)
            trim->noteRelease();
        depth = nav->depth();
    });
    if (AppState *state = AppState::current()) {
        QObject::connect(state->connStatus(), &ConnStatusController::statusChanged, trim,
                         [trim](ConnStatus, ConnStatus current) {
                             if (current == ConnStatus::connected || current == ConnStatus::disconnected)
                                 trim->noteRelease();
                         });
        QObject::connect(state, &AppState::homeTabChanged, trim, &QuietTrim::noteRelease);
    }
}

} // namespace tavro
