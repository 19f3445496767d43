/*
 * Records in memory what a tray would show, and supplies the process's tray object. Once destroy()
 * has set its flag the setters ignore later calls, while the last icon, tooltip and menu stay
 * readable. trayFacility() makes the native tray on first use unless one was set before.
 */
#include "platform/tray_facility.h"
#include <optional>

namespace tavro::platform {

void HeadlessTrayFacility::setIcon(const QString &path) {
    if (m_destroyed)
        return;
    m_icon = path;
    // Counts each accepted call, even when the path is unchanged.
    ++m_iconSets;
}
void HeadlessTrayFacility::setToolTip(const QString &text) {
    if (!m_destroyed)
        m_toolTip = text;
}
void HeadlessTrayFacility::setMenu(const QList<TrayMenuItem> &items) {
    if (!m_destroyed)
        m_menu = items;
}
void HeadlessTrayFacility::popUpMenu() {
    if (!m_destroyed)
        ++m_popUps;
}
void HeadlessTrayFacility::showMessage(const QString &title, const QString &body) {
    if (!m_destroyed)
        m_messages.append({title, body});
}
void HeadlessTrayFacility::destroy() { m_destroyed = true; }

namespace {
std::shared_ptr<TrayFacility> &slot() {
    static std::shared_ptr<TrayFacility> facility;
    return facility;
}
} // namespace

std::shared_ptr<TrayFacility> trayFacility() {
    if (!slot())
        slot() = makeNativeTrayFacility();
    return slot();
}

void setTrayFacility(std::shared_ptr<TrayFacility> facility) { slot() = std::move(facility); }

} // namespace tavro::platform
