#pragma once
// QML's view of the state container: AppState as a singleton (the process's one container) and
// the controller and fetched-value types it hands out, known to QML but not creatable there.
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/conn_status_controller.h"
#include "state/fetched_value.h"
#include "state/notif_center.h"
#include <QQmlEngine>

namespace tavro::qml {

struct AppStateForeign {
    Q_GADGET
    QML_FOREIGN(tavro::AppState)
    QML_NAMED_ELEMENT(AppState)
    QML_SINGLETON
public:
    static tavro::AppState *create(QQmlEngine *, QJSEngine *engine);
};

struct AuthControllerForeign {
    Q_GADGET
    QML_FOREIGN(tavro::AuthController)
    QML_NAMED_ELEMENT(AuthController)
    QML_UNCREATABLE("owned by AppState")
};

struct ConnStatusControllerForeign {
    Q_GADGET
    QML_FOREIGN(tavro::ConnStatusController)
    QML_NAMED_ELEMENT(ConnStatusController)
    QML_UNCREATABLE("owned by AppState")
};

struct NotifCenterForeign {
    Q_GADGET
    QML_FOREIGN(tavro::NotifCenter)
    QML_NAMED_ELEMENT(NotifCenter)
    QML_UNCREATABLE("owned by AppState")
};

struct FetchedValueForeign {
    Q_GADGET
    QML_FOREIGN(tavro::FetchedValueBase)
    QML_NAMED_ELEMENT(FetchedValue)
    QML_UNCREATABLE("owned by AppState")
};

} // namespace tavro::qml
