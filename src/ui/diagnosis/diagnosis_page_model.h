#pragma once
// The diagnosis screen's view model: runs the line check as soon as it is made, keeps the latest
// report per check, and offers the re-check, the one-click repair and the guides. A run belongs to
// the screen: closing it (destroying the model) or starting a new run drops the old run's reports.
#include "ui/diagnosis/diagnosis_page_view.h"
#include "ui/kit/outcome.h"
#include "service/diagnosis/diagnosis_service.h"
#include <QCoro/QCoroQmlTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

namespace tavro {

class AppState;

class DiagnosisPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool done READ done NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(bool summaryShown READ summaryShown NOTIFY changed)
    Q_PROPERTY(bool summaryAttention READ summaryAttention NOTIFY changed)
    Q_PROPERTY(QString summaryHeading READ summaryHeading NOTIFY changed)
    Q_PROPERTY(tavro::tone::Tone summaryTone READ summaryTone NOTIFY changed)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
    Q_PROPERTY(QVariantList prescriptions READ prescriptions NOTIFY changed)
    Q_PROPERTY(bool supportLinkShown READ supportLinkShown NOTIFY changed)
    Q_PROPERTY(QString mainText READ mainText NOTIFY changed)
    Q_PROPERTY(bool mainEnabled READ mainEnabled NOTIFY changed)
    Q_PROPERTY(bool autoStart READ autoStart WRITE setAutoStart NOTIFY changed)
public:
    // From QML: follows the process's AppState and starts a run once the page is complete.
    explicit DiagnosisPageModel(QObject *parent = nullptr);
    DiagnosisPageModel(AppState *state, DiagnosisService::Timing timing, DiagnosisService::Settings settings,
                       QObject *parent = nullptr);
    ~DiagnosisPageModel() override;

    bool running() const { return m_inputs.running; }
    bool done() const { return m_inputs.done; }
    QString errorText() const { return m_inputs.error; }
    QVariantList cards() const;
    bool summaryShown() const { return m_view.summaryShown; }
    bool summaryAttention() const { return m_view.summaryAttention; }
    QString summaryHeading() const { return m_view.summaryHeading; }
    Tone summaryTone() const { return m_view.summaryTone; }
    QString summaryText() const { return m_view.summaryText; }
    QVariantList prescriptions() const;
    bool supportLinkShown() const { return m_view.supportLinkShown; }
    QString mainText() const { return m_view.mainText; }
    bool mainEnabled() const { return m_view.mainEnabled; }
    bool autoStart() const { return m_autoStart; }
    void setAutoStart(bool on);
    const diagnosis_page::View &view() const { return m_view; }
    // The current reports in check order (what the support sheet attaches).
    std::vector<DiagStep> reports() const { return diagnosis_page::inOrder(m_inputs.reports); }

    // A new run (ignored while one runs); the previous reports are cleared at once.
    Q_INVOKABLE void start();
    // Drops the current run: its further reports change nothing.
    Q_INVOKABLE void cancel();
    // The one-click repair; says how it went (nothing when the screen closed meanwhile).
    Q_INVOKABLE QCoro::QmlTask repair();
    // {title, lines} of "network" or "dns".
    Q_INVOKABLE QVariantMap guide(const QString &kind) const;

signals:
    void changed();

private:
    static QCoro::Task<> run(QPointer<DiagnosisPageModel> self, int generation, QPointer<AppState> state);
    static QCoro::Task<Outcome> repairTask(QPointer<DiagnosisPageModel> self, QPointer<AppState> state);
    void rebuild();

    QPointer<AppState> m_state;
    DiagnosisService::Timing m_timing;
    DiagnosisService::Settings m_settings;
    diagnosis_page::Inputs m_inputs;
    diagnosis_page::View m_view;
    int m_generation = 0;
    bool m_autoStart = true;
};

} // namespace tavro
