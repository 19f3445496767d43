#pragma once
// The identity verification tab's view model: the choices of the three steps, the live document
// checklist, the review status card, the upload through the platform's file picker and the
// submission (see kyc_page_view.h for the rules). The page only binds and forwards taps.
#include "ui/kyc/kyc_page_view.h"
#include "ui/kit/outcome.h"
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>

namespace tavro {

class AppState;
class FetchedValueBase;

class KycPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool individual READ individual WRITE setIndividual NOTIFY choicesChanged)
    Q_PROPERTY(QString country READ country NOTIFY choicesChanged)
    Q_PROPERTY(QString countryText READ countryText NOTIFY choicesChanged)
    Q_PROPERTY(bool countryChosen READ countryChosen NOTIFY choicesChanged)
    Q_PROPERTY(QString countryFieldLabel READ countryFieldLabel NOTIFY choicesChanged)
    Q_PROPERTY(QString path READ path NOTIFY choicesChanged)
    Q_PROPERTY(QStringList fItems READ fItems NOTIFY choicesChanged)
    Q_PROPERTY(bool pledged READ pledged WRITE setPledged NOTIFY choicesChanged)
    Q_PROPERTY(QStringList checklist READ checklist NOTIFY choicesChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QVariantList paths READ paths CONSTANT)
    Q_PROPERTY(QVariantList startupItems READ startupItems CONSTANT)
    Q_PROPERTY(bool statusLoading READ statusLoading NOTIFY statusChanged)
    Q_PROPERTY(QString statusError READ statusError NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(QString filesText READ filesText NOTIFY statusChanged)
public:
    explicit KycPageModel(QObject *parent = nullptr); // follows AppState::current()
    KycPageModel(AppState *state, QObject *parent);
    ~KycPageModel() override;

    const kyc_page::Choices &choices() const { return m_choices; }
    bool individual() const { return m_choices.individual; }
    void setIndividual(bool v);
    QString country() const { return m_choices.country.value_or(QString()); }
    QString countryText() const;
    bool countryChosen() const;
    QString countryFieldLabel() const;
    QString path() const { return m_choices.path; }
    QStringList fItems() const { return m_choices.fItems; }
    bool pledged() const { return m_choices.pledged; }
    void setPledged(bool v);
    QStringList checklist() const { return kyc_page::docChecklist(m_choices); }
    bool busy() const { return m_busy; }
    QVariantList paths() const;
    QVariantList startupItems() const;
    bool statusLoading() const;
    QString statusError() const;
    QString statusText() const;
    QString filesText() const;

    Q_INVOKABLE void choosePath(const QString &code);
    Q_INVOKABLE void toggleItem(const QString &code);
    // The picker's answer; an empty code (dismissed) leaves the choice as it was.
    Q_INVOKABLE void chooseCountry(const QString &code);
    // The picker's list for a query: [{code, line}] in list order.
    Q_INVOKABLE QVariantList searchCountries(const QString &query) const;

    // "选择文件并上传" and "提交认证申请"; the outcome's text is the top-floating message.
    Q_INVOKABLE QCoro::QmlTask upload();
    Q_INVOKABLE QCoro::QmlTask submit();
    QCoro::Task<Outcome> uploadTask();
    QCoro::Task<Outcome> submitTask();

signals:
    void choicesChanged();
    void busyChanged();
    void statusChanged();

private:
    void setBusy(bool v);
    FetchedValueBase *status() const;

    QPointer<AppState> m_state;
    kyc_page::Choices m_choices;
    bool m_busy = false;
    bool m_watching = false;
};

} // namespace tavro
