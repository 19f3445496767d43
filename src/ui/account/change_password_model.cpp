/*
 * Checks the password fields, sends the change request and reports how it went. Refusals and
 * failures go to errorText and return an empty outcome; only a success returns an outcome with a
 * text, which also closes the dialog. Signing out is a separate call, logout(), made by the caller
 * after that success.
 */
#include "ui/account/change_password_model.h"
#include "api/customer_api.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "ui/account/account_page_view.h"
#include "ui/kit/request_guard.h"

namespace tavro {

using namespace account_page;

// Coroutine frames and QStringLiteral's static arrays do not mix on GCC 12: the outcomes are made
// by plain functions.
namespace {
Outcome passwordChanged() { return Outcome::closingOnSuccess(true, QStringLiteral("密码已更新，请重新登录")); }
} // namespace

ChangePasswordModel::ChangePasswordModel(QObject *parent) : ChangePasswordModel(AppState::current(), parent) {}
ChangePasswordModel::ChangePasswordModel(AppState *state, QObject *parent) : QObject(parent), m_state(state) {}

QCoro::QmlTask ChangePasswordModel::submit(const QString &oldPassword, const QString &newPassword, const QString &confirm) {
    return submitTask(oldPassword, newPassword, confirm);
}

// The texts are taken by value because the coroutine outlives the call to submit(), whose
// reference parameters may be gone once it resumes.
QCoro::Task<Outcome> ChangePasswordModel::submitTask(QString oldPassword, QString newPassword, QString confirm) {
    if (m_busy || !m_state)
        co_return Outcome::none();
    const QString refusal = passwordRefusal(oldPassword, newPassword, confirm);
    // A refusal is settled before the busy state begins, so no request is sent and the fields can
    // be corrected straight away.
    if (!refusal.isEmpty()) {
        m_error = refusal;
        emit changed();
        co_return Outcome::none();
    }
    QPointer self(this);
    m_busy = true;
    m_error.clear();
    emit changed();
    const auto result = co_await awaitAnswer(m_state->customerApi().changePassword(oldPassword, newPassword));
    if (!self)
        co_return Outcome::none();
    if (result && result->ok()) {
        // Stays busy: the dialog closes and the sign-out follows.
        co_return passwordChanged();
    }
    // Ending the busy state lets the user try again. An empty result means no answer came, and
    // then its own text is shown instead of a server message.
    m_busy = false;
    m_error = result ? passwordFailureText(*result) : result.noAnswer;
    emit changed();
    co_return Outcome::none();
}

void ChangePasswordModel::logout() {
    if (m_state)
        m_state->authController()->signOut();
}

} // namespace tavro
