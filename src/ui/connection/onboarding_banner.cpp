/*
 * Works out which getting-started line to show from the customer's status text and whether a
 * connection was ever made. Live values arrive through signals wired in attach, while the saved
 * preference is read by a coroutine that can finish later. Each setter stores its input and calls
 * recompute, which derives the stage again and emits changed. Dismissal overrides both inputs, and
 * no method here takes it back.
 */
#include "ui/connection/onboarding_banner.h"
#include "service/app_prefs.h"
#include "service/async.h"
#include "state/app_state.h"
#include "state/conn_status_controller.h"
#include <QPointer>

namespace tavro {

std::optional<OnboardingBannerModel::Stage> OnboardingBannerModel::stageFor(const std::optional<QString> &customerStatus,
                                                                             std::optional<bool> connectedBefore) {
    if (!customerStatus)
        return std::nullopt;
    const QString &s = *customerStatus;
    if (s == QLatin1String("0"))
        return Stage{QStringLiteral("第 1 步：完善资料并选择您的套餐"), QStringLiteral("去开通")};
    if (s == QLatin1String("1"))
        return Stage{QStringLiteral("第 2 步：选择套餐完成下单"), QStringLiteral("去下单")};
    if (s == QLatin1String("2"))
        return Stage{QStringLiteral("第 3 步：激活您的海外专线（App 软件档付款后自动开通，无需手动）"), QStringLiteral("去订单")};
    // Ready: invite the first connection only when it is known that there was none.
    if (s == QLatin1String("3") && connectedBefore.has_value() && !*connectedBefore)
        return Stage{QStringLiteral("一切就绪 · 点击下方按钮，开启您的第一次海外专线连接"), QString()};
    // Reached by status "3" with an earlier connection or an unfinished preference read, and by a
    // text outside the table.
    return std::nullopt;
}

OnboardingBannerModel::OnboardingBannerModel(QObject *parent)
    : OnboardingBannerModel(AppState::current(), [] { return AppPrefs::getFirstConnectDone(); }, parent) {}

OnboardingBannerModel::~OnboardingBannerModel() {
    // Pairs with the watch() in attach; m_state is a QPointer, so it reads null when the state
    // container was destroyed first.
    if (m_state)
        m_state->me().unwatch();
}

OnboardingBannerModel::OnboardingBannerModel(AppState *state, PrefsReader reader, QObject *parent) : QObject(parent) {
    attach(state);
    detached(loadConnectedBefore(std::move(reader)));
}

QCoro::Task<> OnboardingBannerModel::loadConnectedBefore(PrefsReader reader) {
    // The read can outlast the banner, so a QPointer is tested before a member is touched. The
    // reader is a by-value parameter, which keeps its closure alive in the coroutine frame across
    // the await.
    QPointer self(this);
    bool value = false;
    try {
        value = co_await reader();
    } catch (...) {
        value = false; // an unreadable file reads as never connected
    }
    if (!self)
        co_return;
    // A connection seen meanwhile already answered the question.
    if (!m_connectedBefore.value_or(false))
        m_connectedBefore = value;
    recompute();
}

void OnboardingBannerModel::attach(AppState *state) {
    m_state = state;
    if (!state)
        return;
    // The signed-in customer is watched for the banner's life; its status text is the stage.
    state->me().watch();
    const auto readCustomer = [this] {
        const auto &me = m_state->me().value();
        setCustomerStatus(me ? me->status : std::nullopt); // loading or failed: no customer
    };
    connect(&state->me(), &FetchedValueBase::changed, this, readCustomer);
    connect(state->connStatus(), &ConnStatusController::statusChanged, this,
            [this](ConnStatus, ConnStatus current) { setConnStatus(current); });
    // The signals report only later changes, so the present values are read once by hand.
    readCustomer();
    setConnStatus(state->connStatus()->status());
}

void OnboardingBannerModel::setCustomerStatus(std::optional<QString> status) {
    if (status == m_customerStatus)
        return;
    m_customerStatus = std::move(status);
    recompute();
}

void OnboardingBannerModel::setConnStatus(ConnStatus status) {
    // The ready hint goes at the first connection, before the preference file is written.
    if (status != ConnStatus::connected || m_connectedBefore.value_or(false))
        return;
    // Once true, the flag stays true: loadConnectedBefore leaves it alone even when the file then
    // says false.
    m_connectedBefore = true;
    recompute();
}

void OnboardingBannerModel::dismiss() {
    if (m_dismissed)
        return;
    m_dismissed = true;
    recompute();
}

void OnboardingBannerModel::openStep() {
    if (m_state)
        m_state->setHomeTab(HomeTab::Orders);
}

void OnboardingBannerModel::recompute() {
    m_stage = m_dismissed ? std::nullopt : stageFor(m_customerStatus, m_connectedBefore);
    emit changed();
}

} // namespace tavro
