#pragma once
// The registration screen's logic: the form, its validation, the contact type, the service
// agreement shown in the sheet, and the registration request. The page only binds and forwards taps.
#include "ui/kit/outcome.h"
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>
#include <optional>

namespace tavro {

namespace register_page {
// The agreement version sent with every registration.
inline const QString kAgreementVersion = QStringLiteral("V0.1");
// The agreement's full text (a resource shipped with the program).
QString agreementText();
// "" when the form may be sent; else the message to show.
QString refusal(const QString &name, const QString &phone, const QString &password);
// The contact account to send: trimmed, absent when that leaves it empty.
std::optional<QString> contactAccountToSend(const QString &typed);
// The answer's snack bar text.
QString resultMessage(bool ok, const QString &msg);
} // namespace register_page

class RegisterPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY formChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY formChanged)
    Q_PROPERTY(QString contactType READ contactType WRITE setContactType NOTIFY formChanged)
    Q_PROPERTY(int contactTypeIndex READ contactTypeIndex NOTIFY formChanged)
    Q_PROPERTY(QString contactAccount READ contactAccount WRITE setContactAccount NOTIFY formChanged)
    Q_PROPERTY(bool agreed READ agreed WRITE setAgreed NOTIFY formChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)
    Q_PROPERTY(QVariantList contactTypes READ contactTypes CONSTANT)
    Q_PROPERTY(QString agreement READ agreement CONSTANT)
public:
    explicit RegisterPageModel(QObject *parent = nullptr) : QObject(parent) {
        connect(this, &RegisterPageModel::formChanged, this, &RegisterPageModel::canSubmitChanged);
        connect(this, &RegisterPageModel::busyChanged, this, &RegisterPageModel::canSubmitChanged);
    }

    QString name() const { return m_name; }
    void setName(const QString &v) { set(m_name, v); }
    QString phone() const { return m_phone; }
    void setPhone(const QString &v) { set(m_phone, v); }
    QString password() const { return m_password; }
    void setPassword(const QString &v) { set(m_password, v); }
    QString contactType() const { return m_contactType; }
    // An unknown or cleared choice falls back to "wechat".
    void setContactType(const QString &v);
    int contactTypeIndex() const { return m_contactType == QLatin1String("telegram") ? 1 : 0; }
    QString contactAccount() const { return m_contactAccount; }
    void setContactAccount(const QString &v) { set(m_contactAccount, v); }
    bool agreed() const { return m_agreed; }
    void setAgreed(bool v) { if (v != m_agreed) { m_agreed = v; emit formChanged(); } }
    bool busy() const { return m_busy; }
    // The "注册" button: enabled only with the box ticked and no request running.
    bool canSubmit() const { return m_agreed && !m_busy; }
    QVariantList contactTypes() const;
    QString agreement() const { return register_page::agreementText(); }

    // The "注册" button: a success closes the screen (the sign-in screen shows again).
    Q_INVOKABLE QCoro::QmlTask submit();
    QCoro::Task<Outcome> submitTask();

signals:
    void formChanged();
    void busyChanged();
    void canSubmitChanged();

private:
    void set(QString &field, const QString &v) { if (v != field) { field = v; emit formChanged(); } }
    void setBusy(bool v) { if (v != m_busy) { m_busy = v; emit busyChanged(); } }

    QString m_name;
    QString m_phone;
    QString m_password;
    QString m_contactType = QStringLiteral("wechat");
    QString m_contactAccount;
    bool m_agreed = false;
    bool m_busy = false;
};

} // namespace tavro
