#include "ui/shell/home_shell_model.h"
#include "ui/kit/page_navigator.h"

namespace tavro {

HomeShellModel::HomeShellModel(QObject *parent) : QObject(parent) {
    if (AppState *state = AppState::current())
        connect(state, &AppState::homeTabChanged, this, &HomeShellModel::onHomeTabChanged);
}

void HomeShellModel::select(int tab) {
    AppState *state = AppState::current();
    if (!state || tab == state->homeTab())
        return;
    PageNavigator::instance()->dropMessages(); // the last tab's message is not this tab's
    state->setHomeTab(tab);
}

void HomeShellModel::onHomeTabChanged(int previous, int current) {
    if (current != int(HomeTab::Account) || previous == int(HomeTab::Account))
        return;
    AppState *state = AppState::current();
    state->refresh(AppState::Refresh::AccountTabEntered);
    state->bumpAccountEnterTick();
}

} // namespace tavro
