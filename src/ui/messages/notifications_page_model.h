#pragma once
// The notifications screen's view model: loading, error and list states, the local update item,
// card taps and marking read (see notifications_page_view.h for the rules).
#include "ui/messages/notifications_page_view.h"
#include "ui/kit/outcome.h"
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

namespace tavro {

class AppState;

class NotificationsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(int unread READ unread NOTIFY changed)
    Q_PROPERTY(bool markAllShown READ markAllShown NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    // The cards in order: the update item first when an offer is held, then the loaded ones.
    // Each: id, kind, title, body, unread, local, icon, tone, time.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
public:
    explicit NotificationsPageModel(QObject *parent = nullptr); // follows AppState::current(); loads at once
    NotificationsPageModel(AppState *state, bool loadNow, QObject *parent);

    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    int unread() const { return m_unread; }
    bool markAllShown() const { return m_unread > 0; }
    bool empty() const { return displayed().empty(); }
    QVariantList cards() const;
    const std::vector<notifications_page::Item> &items() const { return m_items; }
    std::vector<notifications_page::Item> displayed() const;

    Q_INVOKABLE void load();
    // A card's tap; the outcome closes the screen when the card leads elsewhere.
    Q_INVOKABLE tavro::Outcome tap(int index);
    Q_INVOKABLE QCoro::QmlTask markAllRead();
    QCoro::Task<> loadTask();
    QCoro::Task<Outcome> markReadTask(QString id);

signals:
    void changed();
    void updateRequested();  // the update flow starts with the held offer

private:
    QPointer<AppState> m_state;
    bool m_loading = true;
    QString m_error;
    std::vector<notifications_page::Item> m_items;
    int m_unread = 0;
    quint64 m_loadGeneration = 0;
};

} // namespace tavro
