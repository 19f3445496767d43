#include "login_page_model.h"
#include "api/api_error.h"
#include "service/logging/app_logger.h"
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
    setBusy(true);
    LoginOutcome outcome;
    bool answered = true;
    try {
        outcome = co_await state->authController()->login(phone, m_password);
    } catch (const std::exception &e) {
        answered = false;
        AppLogger::instance().warn(QStringLiteral("auth"), QStringLiteral("login without answer: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return; // the screen is gone (signed in): nothing to touch
    setBusy(false);
    if (!answered)
        emit message(networkFailureText());
    else if (!outcome.ok)
        emit message(outcome.msg);
}

} // namespace tavro
