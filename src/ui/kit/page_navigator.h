#pragma once
// One page stack over the whole signed-in window, the confirmation dialog and the snack-bar host,
// shared by every screen (QML singleton `Nav`). This object holds the stack, the open question
// and the message queue; QML hosts (PageStackHost in the shell, NavOverlays in the window) only
// draw them. Every push, confirm and snack is awaitable and always resolves: a page closed by any
// means resolves its push, a discarded question answers no, a message that goes away answers
// whether its action was pressed.
#include "ui/kit/outcome.h"
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>
#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace tavro {

struct ConfirmOptions {
    QString title;
    QString text;
    QString no = QStringLiteral("取消");
    QString yes = QStringLiteral("确定");
    bool destructive = false;

    static ConfirmOptions fromMap(const QVariantMap &map);
    QVariantMap toMap() const;
};

struct SnackOptions {
    static constexpr int kDefaultDuration = 4000;
    int duration = kDefaultDuration; // ms; a bar with an action stays until acted on or dismissed
    QString action;
    bool top = false; // the top-floating toast (no action)

    static SnackOptions fromMap(const QVariantMap &map);
};

namespace nav_detail {
// A value that arrives once; the coroutine awaiting it resumes from the event loop.
struct Slot {
    std::optional<QVariant> value;
    std::coroutine_handle<> waiter;
};
struct SlotAwaiter {
    std::shared_ptr<Slot> slot;
    bool await_ready() const noexcept { return slot->value.has_value(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { slot->waiter = h; }
    QVariant await_resume() const { return *slot->value; }
};
// Gives the slot its value once; the waiter goes on from the event loop.
void settle(const std::shared_ptr<Slot> &slot, QVariant value);
} // namespace nav_detail

class PageNavigator : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Nav)
    QML_SINGLETON
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
    Q_PROPERTY(QStringList pages READ pages NOTIFY depthChanged)
    Q_PROPERTY(bool confirmOpen READ confirmOpen NOTIFY confirmChanged)
    Q_PROPERTY(QVariantMap confirmOptions READ confirmOptionsMap NOTIFY confirmChanged)
    Q_PROPERTY(bool snackShown READ snackShown NOTIFY snackChanged)
    Q_PROPERTY(QString snackText READ snackText NOTIFY snackChanged)
    Q_PROPERTY(QString snackAction READ snackAction NOTIFY snackChanged)
    Q_PROPERTY(int snackDuration READ snackDuration NOTIFY snackChanged)
    Q_PROPERTY(bool toastShown READ toastShown NOTIFY toastChanged)
    Q_PROPERTY(QString toastText READ toastText NOTIFY toastChanged)
    Q_PROPERTY(bool escapeHeld READ escapeHeld NOTIFY escapeHeldChanged)
    // Height of the home shell's bottom navigation while it is on screen: snack bars float above it.
    Q_PROPERTY(qreal bottomBarHeight MEMBER m_bottomBarHeight NOTIFY bottomBarHeightChanged)
    // Bottom sheets on screen: while one is, the snack bar shows near the top, off the sheet's button.
    Q_PROPERTY(int sheetsOpen MEMBER m_sheetsOpen NOTIFY sheetsOpenChanged)
    // A place a tab offers for its messages, where the bar covers nothing the customer reads
    // (the connection tab's hint line: the bottom there is the traffic card). Null: the bottom.
    Q_PROPERTY(QObject *snackSlot READ snackSlot WRITE setSnackSlot NOTIFY snackSlotChanged)
public:
    static PageNavigator *instance();
    static PageNavigator *create(QQmlEngine *, QJSEngine *engine);

    // ---- page stack. `page` is a path under the QML module root ("orders/NewOrderPage.qml").
    // Resolves when that page closes by any means, with the result given to pop (invalid otherwise).
    QCoro::Task<QVariant> push(QString page, QVariantMap props);
    Q_INVOKABLE QCoro::QmlTask push(const QString &page, const QJSValue &props = QJSValue());
    Q_INVOKABLE void pop(const QVariant &result = QVariant());
    Q_INVOKABLE void popToRoot();
    // Sign-out: every page closes, an open question answers no and messages go.
    Q_INVOKABLE void discard();
    int depth() const { return int(m_pages.size()); }
    QStringList pages() const;

    // ---- confirmation dialog; questions asked while one is open wait their turn.
    QCoro::Task<bool> confirm(ConfirmOptions options);
    Q_INVOKABLE QCoro::QmlTask confirm(const QJSValue &options);
    Q_INVOKABLE void answerConfirm(bool yes); // the dialog's buttons; clicking outside answers no
    bool confirmOpen() const { return !m_questions.empty(); }
    QVariantMap confirmOptionsMap() const;

    // ---- snack bars: one at a time in order; true when the action was pressed. A plain message
    // (no action) replaces the plain ones still waiting, which resolve false.
    QCoro::Task<bool> snack(QString text, SnackOptions options);
    Q_INVOKABLE QCoro::QmlTask snack(const QString &text, const QJSValue &options = QJSValue());
    void showSnack(const QString &text, SnackOptions options = {}); // for callers that do not wait
    // An action's outcome in a plain snack bar; an outcome without text shows nothing.
    Q_INVOKABLE void say(const tavro::Outcome &outcome) { showSnack(outcome.text); }
    // A message belongs to the screen it was shown on: opening a page, choosing another tab or
    // signing out takes the bar, the toast and any queued message away (each answers false).
    Q_INVOKABLE void dropMessages();
    Q_INVOKABLE void snackActed();
    Q_INVOKABLE void snackDismissed();
    Q_INVOKABLE void toastDismissed();
    bool snackShown() const { return m_snack.has_value(); }
    QString snackText() const { return m_snack ? m_snack->text : QString(); }
    QString snackAction() const { return m_snack ? m_snack->options.action : QString(); }
    int snackDuration() const; // 0 while a bar with an action stays
    int snackQueued() const { return int(m_snackQueue.size()); }
    bool toastShown() const { return m_toast.has_value(); }
    QString toastText() const { return m_toast ? m_toast->text : QString(); }

    // ---- Escape / OS back close the top page unless an open dialog or sheet takes it.
    Q_INVOKABLE void holdEscape(QObject *popup);
    Q_INVOKABLE void releaseEscape(QObject *popup);
    bool escapeHeld() const { return !m_escapeHolders.empty(); }

    QObject *snackSlot() const { return m_snackSlot; }
    void setSnackSlot(QObject *item) {
        if (m_snackSlot == item) return;
        m_snackSlot = item;
        emit snackSlotChanged();
    }

signals:
    void depthChanged();
    void snackSlotChanged();
    // For the page host: a page to show on top, and the depth the stack was cut down to.
    void pageOpened(int id, const QString &page, const QVariantMap &props);
    void pagesClosed(int depth);
    void confirmChanged();
    void snackChanged();
    void toastChanged();
    void bottomBarHeightChanged();
    void sheetsOpenChanged();
    void escapeHeldChanged();

private:
    explicit PageNavigator(QObject *parent = nullptr);
    struct Page {
        int id;
        QString page;
        std::shared_ptr<nav_detail::Slot> slot;
    };
    struct Question {
        ConfirmOptions options;
        std::shared_ptr<nav_detail::Slot> slot;
    };
    struct Message {
        QString text;
        SnackOptions options;
        std::shared_ptr<nav_detail::Slot> slot;
    };
    void resolve(const std::shared_ptr<nav_detail::Slot> &slot, QVariant value) { nav_detail::settle(slot, std::move(value)); }
    void closeTop(const QVariant &result);
    void nextSnack();
    void endSnack(bool acted);
    void endToast();

    int m_nextId = 1;
    std::vector<Page> m_pages;
    std::deque<Question> m_questions;
    std::deque<Message> m_snackQueue;
    std::optional<Message> m_snack;
    std::optional<Message> m_toast;
    qreal m_bottomBarHeight = 0;
    int m_sheetsOpen = 0;
    QPointer<QObject> m_snackSlot;
    QTimer m_snackTimer;
    QTimer m_toastTimer;
    std::vector<QPointer<QObject>> m_escapeHolders;
};

} // namespace tavro
