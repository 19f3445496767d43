// The preference half of the tray service: whether closing the window hides it to the tray.
#include "service/tray_service.h"
#include "service/app_prefs.h"

namespace tavro {

QCoro::Task<bool> TrayService::getCloseToTray() {
    const auto object = AppPrefs::readObject();
    const auto it = object.find("close_to_tray");
    co_return (it != object.end() && it->is_boolean()) ? it->get<bool>() : true;
}

QCoro::Task<> TrayService::setCloseToTray(bool value) {
    AppPrefs::setKey("close_to_tray", value);
    co_return;
}

} // namespace tavro
