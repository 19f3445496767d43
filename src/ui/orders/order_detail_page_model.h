#pragma once
// The order detail page's view model: one read of the order when the page opens, its cards, or
// the reason it cannot be shown.
#include "ui/orders/order_detail_view.h"
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

namespace tavro {

class AppState;

class OrderDetailPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString orderNo READ orderNo WRITE setOrderNo NOTIFY orderNoChanged)
    Q_PROPERTY(QString title READ title NOTIFY orderNoChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
public:
    explicit OrderDetailPageModel(QObject *parent = nullptr);
    OrderDetailPageModel(AppState *state, QObject *parent);

    QString orderNo() const { return m_orderNo; }
    void setOrderNo(const QString &no);
    QString title() const { return QStringLiteral("订单 ") + m_orderNo; }
    bool loading() const { return m_loading; }
    QString errorText() const { return m_errorText; }
    QVariantList sections() const;
    const std::vector<order_detail::Card> &cards() const { return m_cards; }

    // Reads the order once (the page calls it when it opens).
    Q_INVOKABLE void load();
    QCoro::Task<> loadTask();

signals:
    void orderNoChanged();
    void changed();

private:
    QPointer<AppState> m_state;
    QString m_orderNo;
    bool m_loading = true;
    QString m_errorText;
    std::vector<order_detail::Card> m_cards;
};

} // namespace tavro
