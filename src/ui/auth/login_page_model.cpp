/*
 * Lets one sign-in run at a time and turns its end into an Outcome for the page: the missing
 * field's message, the text for no answer, the refusal's message or plain success.
 */
#include "ui/auth/login_page_model.h"
#include "ui/kit/request_guard.h"
#include "model/utf8.h"
#include "state/app_state.h"
#include <QPointer>

namespace tavro {

QCoro::QmlTask LoginPageModel::signIn() { return signInTask(); }

QCoro::Task<Outcome> LoginPageModel::signInTask() {
    if (m_busy)
        co_return Outcome::none(); // one request per tap, however fast the taps come
    // Only the phone is trimmed; a password of blanks passes this check and is sent as typed.
    const QString phone = m_phone.trimmed();
    if (phone.isEmpty() || m_password.isEmpty())
        co_return Outcome::say(utf8("请输入手机号和密码"));
    AppState *state = AppState::current();
    if (!state)
        co_return Outcome::none();
    QPointer self(this);
    BusyScope busy(this, [this](bool on) { setBusy(on); });
    auto signingIn = awaitAnswer(state->authController()->login(phone, m_password), utf8("auth"));
    const auto answer = co_await std::move(signingIn);
    // Checked before any member is used again, since the model can be destroyed during the wait.
    if (!self)
        co_return Outcome::none(); // the screen is gone (signed in): nothing to touch
    busy.release();
    if (!answer)
        co_return Outcome::say(answer.noAnswer);
    co_return answer->ok ? Outcome::done() : Outcome::say(answer->msg);
}

} // namespace tavro
