/*
 * Offers QML a flat set of properties over one cached view, so reading a property computes nothing
 * and fetches nothing. State changes lead to refresh(), which replaces the cache as a whole and
 * announces it with a single signal. The invokable methods work the other way, passing the user's
 * requests to the application state, whose updates then return as a new view. Dialog requests
 * travel separately, through openDialog().
 */
#pragma once
// The account screen's view model: watches customer, wallet, quota, traffic history and device
// data and the connection status, and rebuilds the screen's view from them (the rules are in
// account_page_view.h). It also turns a pending account action into one dialog request.
#include "ui/account/account_page_view.h"
#include "ui/kit/section_state.h"
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

namespace tavro {

class AppState;

// Lives on the thread of the state it observes and does not own that state. Most properties share
// changed(), so a single emission makes QML read them all again; a new property taken from the
// view can use the same signal.
class AccountPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Each section's SectionState (the service card is Empty when there is no line yet).
    Q_PROPERTY(tavro::section::SectionState serviceState READ serviceState NOTIFY changed)
    Q_PROPERTY(QString serviceTitle READ serviceTitle NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(tavro::tone::Tone statusTone READ statusTone NOTIFY changed)
    Q_PROPERTY(QString remaining READ remaining NOTIFY changed)
    Q_PROPERTY(double usedRatio READ usedRatio NOTIFY changed)
    Q_PROPERTY(tavro::tone::Tone barTone READ barTone NOTIFY changed)
    Q_PROPERTY(QString usage READ usage NOTIFY changed)
    Q_PROPERTY(bool quotaWarningShown READ quotaWarningShown NOTIFY changed)
    Q_PROPERTY(QString quotaWarningText READ quotaWarningText NOTIFY changed)
    Q_PROPERTY(tavro::tone::Tone quotaWarningTone READ quotaWarningTone NOTIFY changed)
    Q_PROPERTY(QString exitIp READ exitIp NOTIFY changed)
    Q_PROPERTY(QString pill READ pill NOTIFY changed)
    Q_PROPERTY(QString stableRun READ stableRun NOTIFY changed)

    Q_PROPERTY(bool chartShown READ chartShown NOTIFY changed)
    Q_PROPERTY(QVariantList chartSeries READ chartSeries NOTIFY changed)
    Q_PROPERTY(double chartRemainingMb READ chartRemainingMb NOTIFY changed)

    Q_PROPERTY(tavro::section::SectionState meState READ meState NOTIFY changed)
    Q_PROPERTY(QString planName READ planName NOTIFY changed)
    Q_PROPERTY(bool planNamed READ planNamed NOTIFY changed)
    Q_PROPERTY(QString priceLine READ priceLine NOTIFY changed)
    Q_PROPERTY(QString endDate READ endDate NOTIFY changed)
    Q_PROPERTY(QString seatsSubtitle READ seatsSubtitle NOTIFY changed)
    Q_PROPERTY(QString deposit READ deposit NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString phone READ phone NOTIFY changed)

    Q_PROPERTY(tavro::section::SectionState walletState READ walletState NOTIFY changed)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY changed)
    Q_PROPERTY(QString dueWarning READ dueWarning NOTIFY changed)
    Q_PROPERTY(QString txnCountLine READ txnCountLine NOTIFY changed)
    Q_PROPERTY(QVariantList txnRows READ txnRows NOTIFY changed)

    Q_PROPERTY(int enterTick READ enterTick NOTIFY enterTickChanged)
public:
    // For QML, which can pass no state: uses the current application state.
    explicit AccountPageModel(QObject *parent = nullptr);
    // A null state is allowed and gives a model that shows defaults and never updates.
    AccountPageModel(AppState *state, QObject *parent);
    // Ends the watching begun in the constructor, if the state is still alive.
    ~AccountPageModel() override;

    // This getter and those below copy from m_view or the prepared lists. Before the first
    // refresh() they return the defaults of an empty View.
    SectionState serviceState() const { return m_view.serviceState; }
    QString serviceTitle() const { return m_view.card.title; }
    QString statusLabel() const { return m_view.statusLabel; }
    Tone statusTone() const { return m_view.statusTone; }
    QString remaining() const { return m_view.card.remaining; }
    double usedRatio() const { return m_view.card.usedRatio; }
    Tone barTone() const { return m_view.card.barTone; }
    QString usage() const { return m_view.card.usage; }
    bool quotaWarningShown() const { return m_view.card.warningShown; }
    QString quotaWarningText() const { return m_view.card.warningText; }
    Tone quotaWarningTone() const { return m_view.card.warningTone; }
    QString exitIp() const { return m_view.card.exitIp; }
    QString pill() const { return m_view.card.pill; }
    QString stableRun() const { return m_view.card.stableRun; }
    bool chartShown() const { return m_view.chartShown; }
    // One map per day with the keys "day" and "usedMb"; QML looks them up by name, so a renamed
    // key has to change on both sides.
    QVariantList chartSeries() const { return m_chartSeries; }
    double chartRemainingMb() const { return m_view.chartRemainingMb; }
    SectionState meState() const { return m_view.meState; }
    QString planName() const { return m_view.plan.name; }
    bool planNamed() const { return m_view.plan.named; }
    QString priceLine() const { return m_view.plan.priceLine; }
    QString endDate() const { return m_view.plan.endDate; }
    QString seatsSubtitle() const { return m_view.plan.seatsSubtitle; }
    QString deposit() const { return m_view.plan.deposit; }
    QString name() const { return m_view.name; }
    QString phone() const { return m_view.phone; }
    SectionState walletState() const { return m_view.walletState; }
    QString balanceText() const { return m_view.balanceText; }
    QString dueWarning() const { return m_view.dueWarning; }
    QString txnCountLine() const { return m_view.txnCountLine; }
    // One map per transaction with the keys typeLabel, description, amountText, isCredit and
    // createdAt.
    QVariantList txnRows() const { return m_txnRows; }
    // Read straight from the state instead of the cached view, hence its own signal; 0 without a
    // state.
    int enterTick() const;

    // Customer, wallet, quota, device and history fetched again, in that order; returns at once.
    Q_INVOKABLE void refreshData();
    // The three retries differ only in the refresh reason they hand to the state, which decides
    // what is fetched.
    Q_INVOKABLE void retryService();
    Q_INVOKABLE void retryMe();
    Q_INVOKABLE void retryWallet();
    // The sign-out after its confirmation.
    Q_INVOKABLE void logout();
    // Recomputes the view from values the state already holds. It starts no fetch; that is what
    // refreshData() is for.
    Q_INVOKABLE void refresh();

signals:
    // Emitted at the end of each rebuild, even when the new view equals the old one.
    void changed();
    // Passed on directly from the state's own signal, without a rebuild.
    void enterTickChanged();
    // "quota" or "topup": a pending account action asks for that dialog (once, after the frame).
    void openDialog(const QString &kind);

private:
    // Needs a live m_state; copies everything compute() takes, including the current time, so the
    // calculation itself needs no access to the state.
    account_page::Inputs readState() const;
    // Takes the waiting action out of the state and emits openDialog() from a zero-delay timer
    // bound to this object, so destroying the screen cancels it.
    void onPendingAction();

    // Becomes null by itself when the state is destroyed, which is why the methods test it on each
    // call.
    QPointer<AppState> m_state;
    // True once the constructor has registered as a watcher, so the destructor undoes only what
    // was done.
    bool m_watching = false;
    account_page::View m_view;
    // The view's lists as QML reads them, built once per rebuild.
    QVariantList m_chartSeries;
    // Kept ready because the getter returns the list each time QML evaluates the binding.
    QVariantList m_txnRows;
};

} // namespace tavro
