#pragma once
// The quota-pack dialog: the packs on offer and one purchase at a time. It lives as long as its
// dialog; an answer that arrives after it is gone changes nothing, and a request without an answer
// ends the busy state with the no-answer text.
#include "ui/kit/outcome.h"
#include <QCoro/QCoroQmlTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>

namespace tavro {

class AppState;

class QuotaPackDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList packs READ packs CONSTANT)
    Q_PROPERTY(QString buying READ buying NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    explicit QuotaPackDialogModel(QObject *parent = nullptr);
    QuotaPackDialogModel(AppState *state, QObject *parent);

    QVariantList packs() const;
    QString buying() const { return m_buying; }
    bool busy() const { return !m_buying.isEmpty(); }

    // A pack bought closes the dialog and refreshes quota, wallet and history; too low a balance
    // offers the top-up as the snack bar's action.
    Q_INVOKABLE QCoro::QmlTask buy(const QString &code);
    QCoro::Task<Outcome> buyTask(QString code);

signals:
    void changed();

private:
    QPointer<AppState> m_state;
    QString m_buying;
};

} // namespace tavro
