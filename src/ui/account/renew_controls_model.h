#pragma once
// The auto-renew switch: the current setting, loaded at once, and its change. It lives as long as its
// section; an answer that arrives after it is gone changes nothing, and a request without an answer
// ends the busy state with the no-answer text.
#include "ui/kit/outcome.h"
#include <QCoro/QCoroQmlTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <optional>

namespace tavro {

class AppState;

class RenewControlsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(bool on READ on NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    // Loads the current setting at once.
    explicit RenewControlsModel(QObject *parent = nullptr);
    RenewControlsModel(AppState *state, QObject *parent);

    bool known() const { return m_autoRenew.has_value(); }
    bool on() const { return m_autoRenew.value_or(false); }
    bool busy() const { return m_busy; }

    // A change refused or unanswered says so, and the switch goes back.
    Q_INVOKABLE QCoro::QmlTask toggle(bool on);
    QCoro::Task<Outcome> toggleTask(bool on);
    QCoro::Task<> load();

signals:
    void changed();

private:
    QPointer<AppState> m_state;
    std::optional<bool> m_autoRenew;
    bool m_busy = false;
};

} // namespace tavro
