#pragma once
#include <QCoro/QCoroTask>

namespace tavro {

class TrayService {
public:
    static QCoro::Task<bool> getCloseToTray();
    static QCoro::Task<> setCloseToTray(bool value);
};

} // namespace tavro
