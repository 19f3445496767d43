/*
 * Checks the registration form, sends it as one request and turns the answer into an Outcome. The
 * free functions hold the rules on plain values and touch no model state. submitTask() applies
 * them in order: refusal() before anything is sent, contactAccountToSend() while the request is
 * built, resultMessage() on the answer.
 */
#include "ui/auth/register_page_model.h"
#include "model/utf8.h"
#include "ui/kit/request_guard.h"
#include "api/customer_api.h"
#include "service/async.h"
#include "state/app_state.h"
#include <QFile>
#include <QPointer>

namespace tavro {

namespace register_page {

// Read anew on each call; a resource that does not open gives an empty text.
QString agreementText() {
    QFile f(QStringLiteral(":/agreement/service_agreement.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}

// The password is counted untrimmed, so five digits and a blank make 6 and pass, while a name of
// blanks is refused.
QString refusal(const QString &name, const QString &phone, const QString &password) {
    if (name.trimmed().isEmpty() || phone.trimmed().isEmpty() || password.size() < 6)
        return QStringLiteral("姓名/手机号必填·密码至少 6 位");
    return {};
}

std::optional<QString> contactAccountToSend(const QString &typed) {
    const QString v = typed.trimmed();
    if (v.isEmpty())
        return std::nullopt;
    return v;
}

// On success msg is ignored; on a refusal it wins over the general text unless empty.
QString resultMessage(bool ok, const QString &msg) {
    if (ok)
        return QStringLiteral("账号创建成功，欢迎来到 Tavro");
    return msg.isEmpty() ? QStringLiteral("注册失败") : msg;
}

} // namespace register_page

// The comparison is case-sensitive: "Telegram" also ends up as "wechat".
void RegisterPageModel::setContactType(const QString &v) {
    const QString next = v == QLatin1String("telegram") ? v : QStringLiteral("wechat");
    set(m_contactType, next);
}

// The order must match contactTypeIndex(), which answers 0 for "wechat" and 1 for "telegram".
QVariantList RegisterPageModel::contactTypes() const {
    return {QVariantMap{{QStringLiteral("value"), QStringLiteral("wechat")}, {QStringLiteral("label"), QStringLiteral("微信")}},
            QVariantMap{{QStringLiteral("value"), QStringLiteral("telegram")}, {QStringLiteral("label"), QStringLiteral("Telegram")}}};
}

QCoro::QmlTask RegisterPageModel::submit() { return submitTask(); }

QCoro::Task<Outcome> RegisterPageModel::submitTask() {
    // The same condition as canSubmit(), tested again because submit() can be called whatever the
    // button shows.
    if (m_busy || !m_agreed)
        co_return Outcome::none();
    if (const QString refusal = register_page::refusal(m_name, m_phone, m_password); !refusal.isEmpty())
        co_return Outcome::say(refusal);
    AppState *state = AppState::current();
    if (!state)
        co_return Outcome::none();
    QPointer self(this);
    BusyScope busy(this, [this](bool on) { setBusy(on); });
    auto registering = awaitAnswer(state->customerApi().registerAccount(m_name.trimmed(), m_phone.trimmed(), m_password,
                                                                        m_contactType,
                                                                        register_page::contactAccountToSend(m_contactAccount)),
                                   utf8("auth"));
    const auto result = co_await std::move(registering);
    if (!self)
        co_return Outcome::none();
    busy.release();
    if (!result)
        co_return Outcome::say(result.noAnswer);
    co_return Outcome::closingOnSuccess(result->ok(), register_page::resultMessage(result->ok(), result->msg()));
}

} // namespace tavro
