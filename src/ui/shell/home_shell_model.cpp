#include "ui/shell/home_shell_model.h"
#include "ui/kit/page_navigator.h"

namespace tavro {

HomeShellModel::HomeShellModel(QObject *parent) : QObject(parent) {
    if (AppState *state = AppState::current())
        connect(state, &AppState::homeTabChanged, this, &HomeShellModel::onHomeTabChanged);
}

void HomeShellModel::select(int index) {
    AppState *state = AppState::current();
    if (!state || index == state->homeTab())
        return;
    PageNavigator::instance()->dropMessages(); // the last tab's message is not this tab's
    state->setHomeTab(index);
}

void HomeShellModel::onHomeTabChanged(int previous, int current) {
    if (current != int(HomeTab::account) || previous == int(HomeTab::account))
        return;
    AppState *state = AppState::current();
    state->refresh(AppState::Refresh::AccountTabEntered);
    state->bumpAccountEnterTick();
}

} // namespace tavro
