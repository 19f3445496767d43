#include "ui/shell/qml_types.h"
#include <QJSEngine>

namespace tavro::qml {

AppState *AppStateForeign::create(QQmlEngine *, QJSEngine *engine) {
    AppState *state = AppState::current();
    if (!state) {
        // Without a composition root (a bare engine) the process still gets exactly one container.
        static AppState fallback;
        AppState::setCurrent(&fallback);
        state = &fallback;
    }
    engine->setObjectOwnership(state, QJSEngine::CppOwnership);
    return state;
}

} // namespace tavro::qml
