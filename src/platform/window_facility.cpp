/*
 * Drives one attached QWindow and filters its events, so that a close request can become a signal
 * instead of closing it. Destroying is final: the flag it sets turns later show, hide and destroy
 * calls into no-ops. The process-wide instance is created on first use unless one was set before.
 */
#include "platform/window_facility.h"
#include <QCloseEvent>
#include <QCoreApplication>
#include <QWindow>

namespace tavro::platform {

void QtWindowFacility::attach(QWindow *window) {
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

void QtWindowFacility::showAndFocus() {
    if (!m_window || m_destroyed)
        return;
    // Only the minimized bit is cleared, so a maximized window comes back maximized.
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void QtWindowFacility::hide() {
    if (m_window && !m_destroyed)
        m_window->hide();
}

void QtWindowFacility::destroy() {
    if (m_destroyed)
        return;
    // Set before the window is touched, so a nested call returns at once and the filter no longer
    // holds back a close.
    m_destroyed = true;
    if (m_window) {
        m_window->removeEventFilter(this);
        m_window->hide();
        m_window->destroy();
    }
    QCoreApplication::quit();
}

bool QtWindowFacility::isVisible() const { return m_window && !m_destroyed && m_window->isVisible(); }

bool QtWindowFacility::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window && event->type() == QEvent::Close && m_preventClose && !m_destroyed) {
        event->ignore();
        emit closeRequested();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

namespace {
std::shared_ptr<WindowFacility> &slot() {
    static std::shared_ptr<WindowFacility> facility;
    return facility;
}
} // namespace

std::shared_ptr<WindowFacility> windowFacility() {
    if (!slot())
        slot() = std::make_shared<QtWindowFacility>();
    return slot();
}

// Passing null drops the current facility, and the next windowFacility() call makes a new
// QtWindowFacility.
void setWindowFacility(std::shared_ptr<WindowFacility> facility) { slot() = std::move(facility); }

} // namespace tavro::platform
