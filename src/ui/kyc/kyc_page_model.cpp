/*
 * Holds the customer's verification choices and runs the two requests that send them off, a
 * document upload and the application itself. Setters change the shared choices and emit
 * choicesChanged, from which the texts and the checklist are worked out again on reading; the
 * rules behind them live in kyc_page. The review status belongs to AppState and is only watched
 * here, between constructor and destructor. Upload and submission share one busy flag, so neither
 * starts while the other's request runs, and a successful answer asks AppState to refresh, which
 * feeds the status texts.
 */
#include "ui/kyc/kyc_page_model.h"
#include "model/utf8.h"
#include "ui/kit/request_guard.h"
#include "api/customer_api.h"
#include "platform/file_picker.h"
#include "service/async.h"
#include "state/app_state.h"
#include <QFileInfo>

namespace tavro {

namespace {

// Turns a choice row into the map QML reads. The documents are left out, as they reach the page
// through the checklist.
QVariantMap optMap(const kyc_page::Opt &o) {
    return {{QStringLiteral("code"), o.code}, {QStringLiteral("title"), o.title}, {QStringLiteral("subtitle"), o.subtitle}};
}
} // namespace

KycPageModel::KycPageModel(QObject *parent) : KycPageModel(AppState::current(), parent) {}

KycPageModel::KycPageModel(AppState *state, QObject *parent) : QObject(parent), m_state(state) {
    if (FetchedValueBase *s = status()) {
        connect(s, &FetchedValueBase::changed, this, &KycPageModel::statusChanged);
        s->watch();
        // Remembers that a watch was taken, so that the destructor gives back just that one.
        m_watching = true;
    }
}

KycPageModel::~KycPageModel() {
    // AppState may be destroyed first; m_state is then null, status() returns null and there is
    // nothing left to unwatch.
    if (m_watching)
        if (FetchedValueBase *s = status())
            s->unwatch();
}

FetchedValueBase *KycPageModel::status() const { return m_state ? &m_state->kycStatus() : nullptr; }

void KycPageModel::setIndividual(bool v) {
    if (v == m_choices.individual)
        return;
    m_choices.individual = v; // the chosen country stays
    emit choicesChanged();
}

void KycPageModel::setPledged(bool v) {
    if (v == m_choices.pledged)
        return;
    m_choices.pledged = v;
    emit choicesChanged();
}

QString KycPageModel::countryText() const {
    // An unset country and a code missing from the list both end in the prompt text.
    const kyc_page::Country *c = m_choices.country ? kyc_page::countryByCode(*m_choices.country) : nullptr;
    return c ? kyc_page::countryLine(*c) : QStringLiteral("点击选择国家 / 地区");
}

bool KycPageModel::countryChosen() const {
    return m_choices.country && kyc_page::countryByCode(*m_choices.country);
}

QString KycPageModel::countryFieldLabel() const {
    return m_choices.individual ? QStringLiteral("注册国家 / 地区（可选填）") : QStringLiteral("注册国家 / 地区");
}

QVariantList KycPageModel::paths() const {
    QVariantList out;
    for (const auto &o : kyc_page::paths())
        out << optMap(o);
    return out;
}

QVariantList KycPageModel::startupItems() const {
    QVariantList out;
    for (const auto &o : kyc_page::startupItems())
        out << optMap(o);
    return out;
}

bool KycPageModel::statusLoading() const {
    const FetchedValueBase *s = status();
    return s && s->loading();
}

QString KycPageModel::statusError() const {
    const FetchedValueBase *s = status();
    return s && s->hasError() ? s->errorText() : QString();
}

QString KycPageModel::statusText() const {
    if (!m_state || !m_state->kycStatus().value())
        return {};
    return QStringLiteral("当前状态：") + m_state->kycStatus().value()->stateLabel();
}

QString KycPageModel::filesText() const {
    if (!m_state || !m_state->kycStatus().value())
        return {};
    return QStringLiteral("已上传 ") + QString::number(m_state->kycStatus().value()->filesCount) + QStringLiteral(" 份资料");
}

void KycPageModel::choosePath(const QString &code) {
    // Unknown codes are dropped, so the path stays one that pathByCode can find, starting from the
    // default "A".
    if (code == m_choices.path || !kyc_page::pathByCode(code))
        return;
    m_choices.path = code; // leaving F keeps the ticked items
    emit choicesChanged();
}

void KycPageModel::toggleItem(const QString &code) {
    if (!kyc_page::itemByCode(code))
        return;
    // removeOne returns false when the code was not ticked, and only then is it appended. Ticking
    // F3, F1, then F3 again leaves just F1.
    if (!m_choices.fItems.removeOne(code))
        m_choices.fItems.append(code);
    emit choicesChanged();
}

void KycPageModel::chooseCountry(const QString &code) {
    // An unset country compares unequal to any code, so the first choice gets through.
    if (code.isEmpty() || !kyc_page::countryByCode(code) || m_choices.country == code)
        return;
    m_choices.country = code;
    emit choicesChanged();
}

QVariantList KycPageModel::searchCountries(const QString &query) const {
    QVariantList out;
    for (const auto &c : kyc_page::searchCountries(query))
        out << QVariantMap{{QStringLiteral("code"), c.code}, {QStringLiteral("line"), kyc_page::countryLine(c)}};
    return out;
}

void KycPageModel::setBusy(bool v) {
    if (v == m_busy)
        return;
    m_busy = v;
    emit busyChanged();
}

QCoro::QmlTask KycPageModel::upload() { return uploadTask(); }
QCoro::QmlTask KycPageModel::submit() { return submitTask(); }

QCoro::Task<Outcome> KycPageModel::uploadTask() {
    if (m_busy || !m_state)
        co_return Outcome::none();
    // The model can be destroyed while the coroutine is suspended; after each co_await this
    // pointer is tested before a member is touched.
    QPointer self(this);
    // Held in a named local: GCC 12 mishandles temporaries that live across a co_await.
    const std::shared_ptr<platform::FilePicker> picker = platform::filePicker();
    const QString title = utf8("选择文件");
    const auto picked = co_await picker->pickFile(title, kyc_page::kExtensions);
    // m_busy is tested again because it is not raised while the picker is open, so a submission
    // may have begun in the meantime.
    if (!self || !picked || picked->isEmpty() || m_busy)
        co_return Outcome::none();
    const QString path = *picked;
    // Refused before reading: a file over the limit would only be turned away after the transfer.
    if (const QString refusal = kyc_page::localFileRefusal(path); !refusal.isEmpty())
        co_return Outcome::say(refusal);
    // Raised only now, so a dismissed picker or a refused file leaves the page's busy state alone.
    BusyScope busy(this, [this](bool on) { setBusy(on); });
    QPointer<AppState> state = m_state;
    // An unreadable file says so (a local refusal); every other failure is the no-answer text.
    auto uploading = awaitAnswer(state->customerApi().kycUpload(path, QFileInfo(path).fileName()), utf8("kyc"));
    const auto result = co_await std::move(uploading);
    if (!self)
        co_return Outcome::none();
    busy.release();
    // No answer at all is told apart from an answer that says no: the first has only a failure
    // text, the second a status and message to word the toast from.
    if (!result)
        co_return Outcome::say(result.failureText());
    if (result->ok() && state)
        state->refresh(AppState::Refresh::KycChanged);
    co_return Outcome::say(kyc_page::uploadMessage(result->http(), result->ok(), result->msg()), result->ok());
}

// Checks the choices locally first and sends nothing when one fails; the refusal becomes the
// message. From there it follows the same steps as uploadTask.
QCoro::Task<Outcome> KycPageModel::submitTask() {
    if (m_busy || !m_state)
        co_return Outcome::none();
    if (const QString refusal = kyc_page::submitRefusal(m_choices); !refusal.isEmpty())
        co_return Outcome::say(refusal);
    QPointer self(this);
    QPointer<AppState> state = m_state;
    // Covers the whole wait, so a second tap on either button returns at the m_busy test.
    BusyScope busy(this, [this](bool on) { setBusy(on); });
    auto submitting = awaitAnswer(state->customerApi().kycSubmit(kyc_page::submitBody(m_choices)), utf8("kyc"));
    const auto result = co_await std::move(submitting);
    if (!self)
        co_return Outcome::none();
    busy.release();
    if (!result)
        co_return Outcome::say(result.failureText());
    if (result->ok() && state)
        state->refresh(AppState::Refresh::KycChanged);
    co_return Outcome::say(kyc_page::submitMessage(result->ok(), result->msg()), result->ok());
}

} // namespace tavro
