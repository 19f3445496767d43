#include "ui/auth/login_page_model.h"
#include "ui/kit/request_guard.h"
#include "service/async.h"
#include "state/app_state.h"
#include <QPointer>

namespace tavro {

void LoginPageModel::signIn() { detached(signInTask()); }

QCoro::Task<> LoginPageModel::signInTask() {
    if (m_busy)
        co_return; // one request per tap, however fast the taps come
    const QString phone = m_phone.trimmed();
    if (phone.isEmpty() || m_password.isEmpty()) {
        emit message(QStringLiteral("请输入手机号和密码"));
        co_return;
    }
    AppState *state = AppState::current();
    if (!state)
        co_return;
    QPointer self(this);
    BusyScope busy(this, [this](bool on) { setBusy(on); });
    auto signingIn = awaitAnswer(state->authController()->login(phone, m_password), QStringLiteral("auth"));
    const auto outcome = co_await std::move(signingIn);
    if (!self)
        co_return; // the screen is gone (signed in): nothing to touch
    busy.release();
    if (!outcome)
        emit message(outcome.noAnswer);
    else if (!outcome->ok)
        emit message(outcome->msg);
}

} // namespace tavro
