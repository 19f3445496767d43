#pragma once
// The top-up dialog: preset chips or a custom amount, and the request. It lives as long as its
// dialog; an answer that arrives after it is gone changes nothing, and a request without an answer
// ends the busy state with the no-answer text.
#include "ui/account/account_page_view.h"
#include "ui/kit/outcome.h"
#include <QCoro/QCoroQmlTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>

namespace tavro {

class AppState;

class TopupDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList presets READ presets CONSTANT)
    Q_PROPERTY(QString customText READ customText WRITE setCustomText NOTIFY changed)
    Q_PROPERTY(bool customEmpty READ customEmpty NOTIFY changed)
    Q_PROPERTY(int selectedChip READ selectedChip NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
public:
    explicit TopupDialogModel(QObject *parent = nullptr);
    TopupDialogModel(AppState *state, QObject *parent);

    QVariantList presets() const;
    QString customText() const { return m_custom; }
    void setCustomText(const QString &text);
    bool customEmpty() const { return m_custom.trimmed().isEmpty(); }
    int selectedChip() const { return account_page::selectedChip(amount()); }
    QString buttonText() const { return account_page::topupButtonText(amount()); }
    bool submitting() const { return m_submitting; }
    account_page::TopupAmount amount() const { return account_page::topupAmount(m_preset, m_custom); }

    // A chip: becomes the chosen preset and empties the custom field.
    Q_INVOKABLE void choosePreset(int amount);
    // A request that went through closes the dialog; its snack bar stays 5 s.
    Q_INVOKABLE QCoro::QmlTask submit();
    QCoro::Task<Outcome> submitTask();

signals:
    void changed();

private:
    QPointer<AppState> m_state;
    int m_preset = account_page::kTopupInitialPreset;
    QString m_custom;
    bool m_submitting = false;
};

} // namespace tavro
