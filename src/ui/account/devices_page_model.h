#pragma once
// The devices screen's view model: loads the device list with this machine's identifier, removes a
// device after the page's confirmation and loads again (the reading rules are in devices_page_view.h).
#include "ui/account/devices_page_view.h"
#include "ui/kit/outcome.h"
#include <QCoro/QCoroQmlTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

namespace tavro {

class AppState;

class DevicesPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)
    Q_PROPERTY(QString seatsHeader READ seatsHeader NOTIFY changed)
    Q_PROPERTY(bool seatCircles READ seatCircles NOTIFY changed)
    Q_PROPERTY(int circleCount READ circleCount NOTIFY changed)
    Q_PROPERTY(int circlesFilled READ circlesFilled NOTIFY changed)
    Q_PROPERTY(double seatRatio READ seatRatio NOTIFY changed)
    Q_PROPERTY(QString seatBarText READ seatBarText NOTIFY changed)
    Q_PROPERTY(QString removeQuestion READ removeQuestion NOTIFY changed)
public:
    // Starts the first load at once.
    explicit DevicesPageModel(QObject *parent = nullptr);
    DevicesPageModel(AppState *state, QObject *parent);

    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    QVariantList devices() const;
    const devices_page::DeviceList &list() const { return m_list; }
    QString removeQuestion() const { return devices_page::removeQuestion(m_localKnown); }
    QString seatsHeader() const { return m_seats.header; }
    bool seatCircles() const { return m_seats.circles; }
    int circleCount() const { return m_seats.circleCount; }
    int circlesFilled() const { return m_seats.filled; }
    double seatRatio() const { return m_seats.ratio; }
    QString seatBarText() const { return m_seats.barText; }

    Q_INVOKABLE QCoro::QmlTask load();
    QCoro::Task<> loadTask();
    // After the page's confirmation: says how it went; a success loads again.
    Q_INVOKABLE QCoro::QmlTask remove(qint64 id);
    QCoro::Task<Outcome> removeTask(qint64 id);

signals:
    void changed();

private:
    QPointer<AppState> m_state;
    bool m_loading = true;
    QString m_error;
    devices_page::DeviceList m_list;
    bool m_localKnown = true;
    devices_page::Seats m_seats;
    quint64 m_loadGeneration = 0;
};

} // namespace tavro
