#pragma once
// The onboarding banner's rules: which getting-started step the signed-in customer is at (by the
// customer's status text), the final "ready" hint only for someone who never connected, dismissal
// for the banner's life, and the step button switching the shell to the orders tab.
#include "service/tunnel/connection_service.h"
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <functional>
#include <optional>

namespace tavro {

class AppState;

class OnboardingBannerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(bool dismissed READ dismissed NOTIFY changed)
public:
    struct Stage {
        QString text;
        QString button; // empty: no button
        bool operator==(const Stage &) const = default;
    };
    // The stage table. customerStatus absent: no customer (loading or failed). connectedBefore
    // absent: the preference is still being read.
    static std::optional<Stage> stageFor(const std::optional<QString> &customerStatus, std::optional<bool> connectedBefore);

    using PrefsReader = std::function<QCoro::Task<bool>()>;

    // From QML: follows the process's AppState and reads the preference file.
    explicit OnboardingBannerModel(QObject *parent = nullptr);
    // Tests: a given state container (may be null) and preference reader.
    OnboardingBannerModel(AppState *state, PrefsReader reader, QObject *parent = nullptr);
    ~OnboardingBannerModel() override;

    bool shown() const { return m_stage.has_value(); }
    QString text() const { return m_stage ? m_stage->text : QString(); }
    QString buttonText() const { return m_stage ? m_stage->button : QString(); }
    bool dismissed() const { return m_dismissed; }
    std::optional<bool> connectedBefore() const { return m_connectedBefore; }

    // Inputs (taken from the state container when there is one).
    void setCustomerStatus(std::optional<QString> status);
    void setConnStatus(ConnStatus status);

    Q_INVOKABLE void dismiss();
    // The step button: every step leads to the orders tab.
    Q_INVOKABLE void openStep();

signals:
    void changed();

private:
    QCoro::Task<> loadConnectedBefore(PrefsReader reader);
    void attach(AppState *state);
    void recompute();

    QPointer<AppState> m_state;
    bool m_dismissed = false;
    std::optional<bool> m_connectedBefore;
    std::optional<QString> m_customerStatus;
    std::optional<Stage> m_stage;
};

} // namespace tavro
