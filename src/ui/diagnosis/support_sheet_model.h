#pragma once
// The support sheet's view model: the environment snapshot built once when the sheet opens, the
// user's description (at most 300 characters) and the ticket's submission.
#include "service/diagnosis/diag_step.h"
#include "ui/diagnosis/diagnosis_page_model.h"
#include "ui/kit/outcome.h"
#include <QCoro/QCoroQmlTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <vector>

namespace tavro {

class AppState;

class SupportSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString snapshot READ snapshot NOTIFY changed)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    Q_PROPERTY(QString counter READ counter NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)
public:
    static constexpr int kMaxLength = 300;

    explicit SupportSheetModel(QObject *parent = nullptr);
    SupportSheetModel(AppState *state, QObject *parent);

    QString snapshot() const { return m_snapshot; }
    QString description() const { return m_description; }
    void setDescription(const QString &text); // cut at 300 characters
    QString counter() const { return QStringLiteral("%1/%2").arg(m_description.size()).arg(kMaxLength); }
    bool submitting() const { return m_submitting; }
    int maxLength() const { return kMaxLength; }

    // Gathers version, device tail, line number and exit verdict for these reports and resets the
    // description; ok once the snapshot is ready (the sheet opens then).
    Q_INVOKABLE QCoro::QmlTask prepare(tavro::DiagnosisPageModel *diagnosis);
    QCoro::Task<Outcome> prepareWith(std::vector<DiagStep> steps);
    // Sends the ticket: on success the sheet closes and shows the message, on failure it stays
    // open with the description kept and says so.
    Q_INVOKABLE QCoro::QmlTask submit();
    QCoro::Task<Outcome> submitTask();
    // The sheet was closed by hand: its state goes, and a ticket still on its way ends without a
    // word — the sheet it belonged to is no longer shown.
    Q_INVOKABLE void discard();

signals:
    void changed();

private:
    static QCoro::Task<Outcome> prepareFor(QPointer<SupportSheetModel> self, QPointer<AppState> state, std::vector<DiagStep> steps);
    static QCoro::Task<Outcome> send(QPointer<SupportSheetModel> self, QPointer<AppState> state, QString content,
                                     quint64 shown);

    QPointer<AppState> m_state;
    QString m_snapshot;
    QString m_description;
    bool m_submitting = false;
    quint64 m_shown = 0; // one per showing of the sheet
};

} // namespace tavro
