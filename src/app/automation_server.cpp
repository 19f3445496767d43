/*
 * Lets a test program watch and drive the running user interface over a loopback TCP connection.
 * Each request is one line of JSON with a token and a command, and each reply is one line of JSON
 * with "ok" and either results or an error. Data runs from onReadyRead, which cuts the stream into
 * lines, through handle, which checks the token, to dispatch, which carries out the command on the
 * window, the tray or the page stack. Commands run synchronously, so replies leave in the order of
 * the requests. The channel exists only when startFromEnvironment finds both the command-line
 * switch and a token.
 */
#include "app/automation_server.h"
#include "ui/kit/page_navigator.h"
#include "state/app_state.h"
#include "state/conn_status_controller.h"
#include "platform/file_picker.h"
#include "platform/tray_facility.h"
#include "platform/window_facility.h"
#include "service/tray_service.h"
#include <QAccessible>
#include <QFileInfo>
#include <algorithm>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>

// QtGui's entry for injected pointer input (what QtTest uses): the event takes the same path as one
// from the windowing system, so Qt Quick's delivery (grabs, press-and-release) treats it as real.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow *window, const QPointF &local, const QPointF &global, Qt::MouseButtons state,
                                      Qt::MouseButton button, QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);

namespace tavro {
namespace {
// Wall-clock time in milliseconds since the epoch at which a frame was first shown, 0 until then.
// noteFirstFrame sets it once and "status" reports it, so a test can work out the start-up time.
qint64 g_firstFrameAt = 0;

// Gathers the differences of all bytes instead of stopping at the first one, so the time taken
// does not tell how many leading bytes matched. Only a difference in length ends the comparison
// early.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QJsonObject fail(const QString &error) { return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}}; }
QJsonObject success() { return {{QStringLiteral("ok"), true}}; }

// The climb is needed for the opacity: an item's own opacity() stays 1 when a parent is fully
// transparent, although nothing of it can be seen.
bool effectivelyVisible(const QQuickItem *item) {
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->isVisible() || i->opacity() <= 0.0)
            return false;
    }
    return true;
}

QString itemText(const QQuickItem *item) {
    const QVariant text = item->property("text");
    return text.isValid() ? text.toString() : QString();
}

// Walks the tree from the top, parents before children. A hidden or fully transparent item ends
// its branch, so the ancestors of a listed item have passed the same test. Items without an
// objectName are left out, but their children are still visited. Positions are in scene
// coordinates, and disabled items are listed with "enabled" false.
void collect(QQuickItem *item, QJsonArray &out) {
    if (!item || !item->isVisible() || item->opacity() <= 0.0)
        return;
    if (!item->objectName().isEmpty()) {
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        QJsonObject o{{QStringLiteral("objectName"), item->objectName()},
                      {QStringLiteral("type"), QString::fromLatin1(item->metaObject()->className())},
                      {QStringLiteral("x"), r.x()}, {QStringLiteral("y"), r.y()},
                      {QStringLiteral("width"), r.width()}, {QStringLiteral("height"), r.height()},
                      {QStringLiteral("enabled"), item->isEnabled()},
                      {QStringLiteral("activeFocus"), item->hasActiveFocus()}};
        // What a screen reader is told about the item.
        if (QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item)) {
            o.insert(QStringLiteral("accessibleName"), accessible->text(QAccessible::Name));
            o.insert(QStringLiteral("accessibleRole"), int(accessible->role()));
        }
        // An item without a "text" property yields an invalid QVariant and gets no "text" key,
        // while an empty text is reported as "".
        const QVariant text = item->property("text");
        if (text.isValid())
            o.insert(QStringLiteral("text"), text.toString());
        out.append(o);
    }
    for (QQuickItem *child : item->childItems())
        collect(child, out);
}

// The roles of items a user acts on: they must tell a screen reader what they are called.
bool interactiveRole(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button: case QAccessible::CheckBox: case QAccessible::RadioButton: case QAccessible::ComboBox:
    case QAccessible::EditableText: case QAccessible::PageTab: case QAccessible::Link: case QAccessible::MenuItem:
    case QAccessible::Slider: case QAccessible::SpinBox:
        return true;
    default:
        return false;
    }
}

// Every enabled, visible item a user can act on, in the order the focus chain walks them: its
// accessible name and role, and where it sits. A pointer-only area (a MouseArea or tap handler
// on an item that is not itself such a control) is listed with role 0, so that none hides.
void collectInteractive(QQuickItem *item, QJsonArray &out) {
    // Unlike collect, this also ends the branch at a disabled item, since a user cannot act on
    // anything inside it.
    if (!item || !item->isVisible() || item->opacity() <= 0.0 || !item->isEnabled())
        return;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
    // The accessible role decides first; a MouseArea that itself has an interactive role is
    // therefore listed as a control and under its own name.
    const bool control = accessible && interactiveRole(accessible->role());
    const bool pointerOnly = !control && item->inherits("QQuickMouseArea");
    if (control || pointerOnly) {
        // Reported under the nearest name: a pointer area speaks for the item it lies on, a field
        // inside a kit component for the component.
        QQuickItem *named = pointerOnly && item->parentItem() ? item->parentItem() : item;
        // Climbs to the nearest ancestor with a name and stops there. A MouseArea in an unnamed
        // rectangle inside "saveButton" is reported as "saveButton". If no ancestor has a name,
        // the starting item stays and the reported objectName is empty.
        for (QQuickItem *up = named; up && named->objectName().isEmpty(); up = up->parentItem())
            if (!up->objectName().isEmpty())
                named = up;
        // Name and role come from the named item, but type and position from the item itself, so
        // one component can appear several times with different places. The role is 0 when the
        // named item has no accessible interface.
        QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(named);
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        out.append(QJsonObject{{QStringLiteral("objectName"), named->objectName()},
                               {QStringLiteral("type"), QString::fromLatin1(item->metaObject()->className())},
                               {QStringLiteral("accessibleName"), shown ? shown->text(QAccessible::Name) : QString()},
                               {QStringLiteral("accessibleRole"), shown ? int(shown->role()) : 0},
                               {QStringLiteral("activeFocus"), item->hasActiveFocus() || named->hasActiveFocus()},
                               {QStringLiteral("x"), r.x()}, {QStringLiteral("y"), r.y()}});
    }
    for (QQuickItem *child : item->childItems())
        collectInteractive(child, out);
}

// Searches depth first and returns the first visible match. Hidden items with the same name, such
// as those on a covered page that is not shown, are passed over, and the search goes on below
// them.
QQuickItem *findIn(QQuickItem *item, const QString &name) {
    if (!item)
        return nullptr;
    if (item->objectName() == name && effectivelyVisible(item))
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findIn(child, name))
            return found;
    return nullptr;
}

// Sends both events straight to the window, which passes them to the item with the focus.
// sendEvent returns only after delivery, so the events can live on the stack and the key's effects
// are in place when the next step runs.
void sendKey(QQuickWindow *window, int key, Qt::KeyboardModifiers mods, const QString &text) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(window, &press);
    QCoreApplication::sendEvent(window, &release);
}
// Stands in for the desktop file dialog: each pick answers with the next queued path, or as a
// dismissed dialog when none is queued.
class QueuedFilePicker : public platform::FilePicker {
public:
    // Paths still to be handed out, oldest first. Open and save dialogs share this one queue, so
    // paths must be queued in the order in which the dialogs will appear.
    QStringList queue;
    QCoro::Task<std::optional<QString>> pickFile(QString, QStringList) override { return next(); }
    QCoro::Task<std::optional<QString>> pickSaveFile(QString, QString) override { return next(); }

private:
    QCoro::Task<std::optional<QString>> next() {
        if (queue.isEmpty())
            co_return std::nullopt;
        co_return queue.takeFirst();
    }
};

// Replaces the process's file picker on the first call and keeps it for good. Before the first
// "pickFile" command the usual dialog still opens; afterwards an empty queue means a dismissed
// dialog, not a real one.
QueuedFilePicker &queuedPicker() {
    static std::shared_ptr<QueuedFilePicker> picker = [] {
        auto p = std::make_shared<QueuedFilePicker>();
        platform::setFilePicker(p);
        return p;
    }();
    return *picker;
}
} // namespace

// Tests the item's centre, the point a click will hit, against the window and then each enclosing
// Flickable. In a window 800 high, an item at y 780 with height 60 has its centre at 810 and
// counts as out of view, although its top edge can be seen.
bool shownInView(QQuickItem *item) {
    if (!item || !item->window())
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    if (!QRectF(0, 0, item->window()->width(), item->window()->height()).contains(centre))
        return false;
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (p->inherits("QQuickFlickable") && !p->mapRectToScene(QRectF(0, 0, p->width(), p->height())).contains(centre))
            return false;
    }
    return true;
}

void revealInFlickables(QQuickItem *item) {
    // Scrolls every enclosing Flickable so the item is in view (lists longer than the window).
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable"))
            continue;
        auto *content = p->property("contentItem").value<QQuickItem *>();
        if (!content)
            continue;
        // Measured in the content's own coordinates, so the present scroll position does not
        // matter. Inner Flickables are scrolled first, and the outer ones then measure the item
        // where it has come to lie.
        const qreal top = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height())).top();
        // Held at 0 when the content is shorter than the view; a negative upper limit would break
        // the precondition of std::clamp.
        const qreal maxY = std::max<qreal>(0, p->property("contentHeight").toReal() - p->height());
        // Aims to put the item's top a third of the way down the view. With a view of 600 and
        // content of 2000, an item at 1900 asks for 1700 and is held at 1400, while one at 100
        // asks for -100 and gets 0. Only vertical scrolling is done.
        p->setProperty("contentY", std::clamp<qreal>(top - p->height() / 3, 0, maxY));
    }
}

// Opens no port yet; that happens in start(). The window is passed as a function and asked for at
// each use, because it may not exist yet or may be gone when a command arrives.
AutomationServer::AutomationServer(QByteArray token, std::function<QQuickWindow *()> window, QObject *parent)
    : QObject(parent), m_token(std::move(token)), m_window(std::move(window)), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &AutomationServer::onConnection);
}

AutomationServer::~AutomationServer() = default;

bool AutomationServer::start(const QString &portFile) {
    // Listens on the loopback address only, and port 0 lets the system pick a free port, so
    // several instances can run side by side.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        return false;
    if (!portFile.isEmpty()) {
        // QSaveFile puts the finished file in place on commit, so a program waiting for it does
        // not read a half-written number.
        QSaveFile f(portFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::number(m_server->serverPort())) < 0 || !f.commit())
            return false;
    }
    return true;
}

quint16 AutomationServer::port() const { return m_server->serverPort(); }

// The window as context object makes the handler run on the window's thread even if the render
// thread emits the signal. The handler needs its own connection to end itself after one frame,
// hence the shared pointer that is filled after the lambda was made.
void AutomationServer::noteFirstFrame(QQuickWindow *window) {
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [connection] {
        if (!g_firstFrameAt)
            g_firstFrameAt = QDateTime::currentMSecsSinceEpoch();
        QObject::disconnect(*connection);
    });
}

AutomationServer *AutomationServer::startFromEnvironment(const QStringList &arguments, QQmlApplicationEngine *engine,
                                                         QObject *parent) {
    if (!arguments.contains(QStringLiteral("--automation")))
        return nullptr;
    const QByteArray token = qgetenv("TAVRO_AUTOMATION_TOKEN");
    if (token.isEmpty()) {
        qWarning("automation: --automation given but TAVRO_AUTOMATION_TOKEN is empty; channel not started");
        return nullptr;
    }
    QPointer<QQmlApplicationEngine> e(engine);
    // Picks the first root object that is a window, looked up anew on each call. The QPointer
    // turns a destroyed engine into "no window" instead of a dangling access.
    auto *server = new AutomationServer(token, [e]() -> QQuickWindow * {
        if (!e)
            return nullptr;
        for (QObject *root : e->rootObjects())
            if (auto *w = qobject_cast<QQuickWindow *>(root))
                return w;
        return nullptr;
    }, parent);
    // start() may fail after the port was opened, when the port file cannot be written; deleting
    // the server closes that port too.
    if (!server->start(qEnvironmentVariable("TAVRO_AUTOMATION_PORT_FILE"))) {
        qWarning("automation: channel could not start");
        delete server;
        return nullptr;
    }
    return server;
}

void AutomationServer::onConnection() {
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // The sockets are children of the QTcpServer and would otherwise pile up until it is
        // destroyed.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

// One signal may bring several lines or only part of one. Complete lines are answered in turn,
// blank ones are skipped without a reply, and an unfinished line stays in the socket's buffer
// until more arrives.
void AutomationServer::onReadyRead(QTcpSocket *socket) {
    while (socket->canReadLine()) {
        // At most kMaxLine bytes and the line feed: a longer line must not have its tail read as a
        // request of its own.
        const QByteArray raw = socket->readLine(kMaxLine + 2);
        if (!raw.endsWith('\n')) {
            refuseLongLine(socket);
            return;
        }
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const QJsonObject reply = handle(line);
        socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
    }
    // What is left has no line feed yet. Once it exceeds the limit it is refused now, so a peer
    // that never ends its line cannot make the buffer grow on and on.
    if (socket->bytesAvailable() > kMaxLine)
        refuseLongLine(socket);
}

void AutomationServer::refuseLongLine(QTcpSocket *socket) {
    // A line this long is no request of ours: answer once and read nothing more from this peer.
    QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    socket->write(QJsonDocument(fail(QStringLiteral("line too long"))).toJson(QJsonDocument::Compact) + '\n');
    // Closes only after the pending reply has been written, so the peer still gets the reason.
    socket->disconnectFromHost();
}

QJsonObject AutomationServer::handle(const QByteArray &line) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    // Such a reply carries no "id", since there is no object to take one from.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return fail(QStringLiteral("bad request"));
    const QJsonObject request = doc.object();
    QJsonObject reply;
    if (!constantTimeEquals(request.value(QStringLiteral("token")).toString().toUtf8(), m_token))
        reply = fail(QStringLiteral("unauthorized"));
    else
        reply = dispatch(request);
    // The id is echoed as received, also on an unauthorized request, so the client can match
    // replies to its requests.
    if (request.contains(QStringLiteral("id")))
        reply.insert(QStringLiteral("id"), request.value(QStringLiteral("id")));
    return reply;
}

QQuickItem *AutomationServer::find(const QString &objectName) const {
    QQuickWindow *window = m_window();
    return window ? findIn(window->contentItem(), objectName) : nullptr;
}

// The order of the branches matters. "status", "tray", "nav" and "pickFile" work without a window
// and "close" makes its own check; those after the first barrier need a window, and those after
// the second also a visible item called "name". A new command belongs in the group whose
// conditions it needs. An unknown command meets the same barriers, so it may be answered with "no
// window" or "not found" instead.
QJsonObject AutomationServer::dispatch(const QJsonObject &request) {
    const QString cmd = request.value(QStringLiteral("cmd")).toString();
    const QString name = request.value(QStringLiteral("name")).toString();
    QQuickWindow *window = m_window();

    if (cmd == QLatin1String("status")) {
        AppState *state = AppState::current();
        if (!state)
            return fail(QStringLiteral("no state"));
        QJsonObject r = success();
        r.insert(QStringLiteral("loggedIn"), state->authController()->loggedIn());
        r.insert(QStringLiteral("authLoading"), state->authController()->loading());
        ConnStatusController *conn = state->connStatus();
        r.insert(QStringLiteral("status"), conn->name());
        r.insert(QStringLiteral("label"), conn->label());
        r.insert(QStringLiteral("exitIp"), state->connectionService().exitIp());
        // What the tray shows (the icon may be headless where no system tray exists).
        auto &tray = TrayService::instance().tray();
        r.insert(QStringLiteral("trayToolTip"), tray.toolTip());
        r.insert(QStringLiteral("trayIcon"), QFileInfo(tray.iconPath()).fileName());
        QJsonArray menu;
        // Each entry becomes "key=label" and a separator "-"; the key is what "tray" expects for
        // its "menu" action.
        for (const auto &item : tray.menu())
            menu.append(item.separator ? QStringLiteral("-") : item.key + QLatin1Char('=') + item.label);
        r.insert(QStringLiteral("trayMenu"), menu);
        r.insert(QStringLiteral("windowVisible"), TrayService::instance().window().isVisible());
        // A double holds whole numbers exactly up to 2^53, far above any present time in
        // milliseconds.
        r.insert(QStringLiteral("firstFrameAt"), double(g_firstFrameAt));
        r.insert(QStringLiteral("homeTab"), state->homeTab());
        r.insert(QStringLiteral("pendingAccountAction"), state->pendingAccountAction());
        r.insert(QStringLiteral("unread"), state->notifCenter()->unread());
        return r;
    }
    if (cmd == QLatin1String("tray")) {
        // Acts as the user on the tray icon: "primary", "secondary", or "menu" with a key.
        auto &tray = TrayService::instance().tray();
        const QString action = request.value(QStringLiteral("action")).toString();
        if (action == QLatin1String("primary"))
            emit tray.primaryPressed();
        else if (action == QLatin1String("secondary"))
            emit tray.secondaryPressed();
        else if (action == QLatin1String("menu"))
            emit tray.menuItemClicked(request.value(QStringLiteral("key")).toString());
        else
            return fail(QStringLiteral("unknown tray action: ") + action);
        // Says that the signal was emitted, not that the action it set off has succeeded or
        // finished.
        return success();
    }
    if (cmd == QLatin1String("nav")) {
        // Drives the shared page stack, question and messages as a screen would (demos, screenshots):
        // "push" {page, props}, "pop", "popToRoot", "confirm" {options}, "snack" {text, options}.
        PageNavigator *nav = PageNavigator::instance();
        const QString action = request.value(QStringLiteral("action")).toString();
        const QVariantMap options = request.value(QStringLiteral("options")).toObject().toVariantMap();
        if (action == QLatin1String("push"))
            (void)nav->push(request.value(QStringLiteral("page")).toString(),
                            request.value(QStringLiteral("props")).toObject().toVariantMap());
        else if (action == QLatin1String("pop"))
            nav->pop();
        else if (action == QLatin1String("popToRoot"))
            nav->popToRoot();
        else if (action == QLatin1String("confirm"))
            (void)nav->confirm(ConfirmOptions::fromMap(options));
        else if (action == QLatin1String("snack"))
            nav->showSnack(request.value(QStringLiteral("text")).toString(), SnackOptions::fromMap(options));
        else
            return fail(QStringLiteral("unknown nav action: ") + action);
        // The depth is read after the action. What push and confirm return is dropped, so the
        // reply does not contain the user's answer to a question.
        QJsonObject r = success();
        r.insert(QStringLiteral("depth"), nav->depth());
        return r;
    }
    if (cmd == QLatin1String("pickFile")) {
        // The next file dialog answers with this path (the test's stand-in for the user's choice).
        queuedPicker().queue.append(request.value(QStringLiteral("path")).toString());
        return success();
    }
    if (cmd == QLatin1String("close")) {
        // The user closes the main window (the title bar's close button).
        if (!window)
            return fail(QStringLiteral("no window"));
        // Goes through the window's normal close handling, which may refuse; the reply does not
        // tell whether the window closed.
        window->close();
        return success();
    }
    if (!window)
        return fail(QStringLiteral("no window"));

    if (cmd == QLatin1String("interactive")) {
        QJsonArray items;
        collectInteractive(window->contentItem(), items);
        QJsonObject r = success();
        r.insert(QStringLiteral("items"), items);
        // Where the keyboard focus is: the nearest named item holding it.
        QQuickItem *focus = window->activeFocusItem();
        // Focus often sits on an unnamed inner part of a control, so the nearest named ancestor is
        // reported, or an empty text if there is none.
        while (focus && focus->objectName().isEmpty())
            focus = focus->parentItem();
        r.insert(QStringLiteral("focus"), focus ? focus->objectName() : QString());
        return r;
    }
    if (cmd == QLatin1String("list")) {
        QJsonArray items;
        collect(window->contentItem(), items);
        QJsonObject r = success();
        r.insert(QStringLiteral("items"), items);
        return r;
    }
    if (cmd == QLatin1String("screenshot")) {
        const QString path = request.value(QStringLiteral("path")).toString();
        if (path.isEmpty() || !path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
            return fail(QStringLiteral("path must name a .png file"));
        const QImage image = window->grabWindow();
        if (image.isNull() || !image.save(path, "PNG"))
            return fail(QStringLiteral("screenshot failed"));
        QJsonObject r = success();
        // These are the image's pixels, which can exceed the window's own size on a high-density
        // screen.
        r.insert(QStringLiteral("width"), image.width());
        r.insert(QStringLiteral("height"), image.height());
        return r;
    }
    if (cmd == QLatin1String("key")) {
        const QString keyName = request.value(QStringLiteral("key")).toString();
        // A name is optional: with one, the item gets the focus first; without one, the key goes
        // to whatever has the focus now.
        if (!name.isEmpty()) {
            QQuickItem *item = find(name);
            if (!item)
                return fail(QStringLiteral("not found: ") + name);
            item->forceActiveFocus(Qt::OtherFocusReason);
        }
        const QKeySequence seq = QKeySequence::fromString(keyName, QKeySequence::PortableText);
        if (seq.isEmpty())
            return fail(QStringLiteral("unknown key: ") + keyName);
        // Only the first combination is sent: "Ctrl+K, Ctrl+C" presses Ctrl+K alone. The event
        // carries no text, so entering characters is the job of "type".
        const QKeyCombination combo = seq[0];
        sendKey(window, combo.key(), combo.keyboardModifiers(), QString());
        return success();
    }

    QQuickItem *item = find(name);
    if (!item)
        return fail(QStringLiteral("not found: ") + name);

    if (cmd == QLatin1String("reveal")) {
        revealInFlickables(item);
        return success();
    }
    if (cmd == QLatin1String("get")) {
        // Without a "property" in the request, "text" is read.
        const QString property = request.value(QStringLiteral("property")).toString(QStringLiteral("text"));
        const QVariant value = item->property(property.toUtf8().constData());
        if (!value.isValid())
            return fail(QStringLiteral("no property: ") + property);
        QJsonObject r = success();
        r.insert(QStringLiteral("value"), QJsonValue::fromVariant(value));
        return r;
    }
    if (cmd == QLatin1String("click")) {
        if (!item->isEnabled())
            return fail(QStringLiteral("disabled: ") + name);
        // An item already in view is not scrolled, so a click does not shift the page needlessly.
        if (!shownInView(item))
            revealInFlickables(item); // as a user would: scroll it into view first
        // Computed after the scrolling, which moves the item within the window.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        const QPoint global = window->mapToGlobal(centre.toPoint());
        // Hover, press and release with advancing time stamps, as a real pointer delivers them.
        static int stamp = 1000;
        // One click advances the stamp by 500 + 20 + 60 = 580 ms, so the presses of two commands
        // in quick succession lie too far apart for a double click at the usual 400 or 500 ms.
        qt_handleMouseEvent(window, centre, global, Qt::NoButton, Qt::NoButton, QEvent::MouseMove, Qt::NoModifier, stamp += 500);
        qt_handleMouseEvent(window, centre, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, Qt::NoModifier, stamp += 20);
        qt_handleMouseEvent(window, centre, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, Qt::NoModifier, stamp += 60);
        return success();
    }
    if (cmd == QLatin1String("drag")) {
        // Press on the item's centre, move by dy in steps, release (sheets' handles).
        if (!item->isEnabled())
            return fail(QStringLiteral("disabled: ") + name);
        const double dy = request.value(QStringLiteral("dy")).toDouble();
        // At least one step, which also keeps the division below from dividing by zero.
        const int steps = qMax(1, request.value(QStringLiteral("steps")).toInt(10));
        const QPointF start = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        static int dragStamp = 500000;
        auto at = [&](double offset) { return QPointF(start.x(), start.y() + offset); };
        qt_handleMouseEvent(window, start, window->mapToGlobal(start.toPoint()), Qt::LeftButton, Qt::LeftButton,
                            QEvent::MouseButtonPress, Qt::NoModifier, dragStamp += 20);
        for (int i = 1; i <= steps; ++i) {
            // With dy -100 and 4 steps the pointer goes to -25, -50, -75 and -100; the last move
            // thus lands exactly where the button is released. The x position stays the same.
            const QPointF p = at(dy * i / steps);
            qt_handleMouseEvent(window, p, window->mapToGlobal(p.toPoint()), Qt::LeftButton, Qt::NoButton,
                                QEvent::MouseMove, Qt::NoModifier, dragStamp += 40);
        }
        const QPointF end = at(dy);
        // A pause before the release: a drag that rests, not a swipe.
        qt_handleMouseEvent(window, end, window->mapToGlobal(end.toPoint()), Qt::NoButton, Qt::LeftButton,
                            QEvent::MouseButtonRelease, Qt::NoModifier, dragStamp += 400);
        return success();
    }
    if (cmd == QLatin1String("type")) {
        const QString text = request.value(QStringLiteral("text")).toString();
        // The focus decides where the characters go. Text already in the item is not cleared
        // first.
        item->forceActiveFocus(Qt::OtherFocusReason);
        // Each character as a key event carrying its text, as a keyboard or input method delivers it.
        for (const QChar c : text)
            sendKey(window, 0, Qt::NoModifier, QString(c));
        return success();
    }
    return fail(QStringLiteral("unknown command: ") + cmd);
}

} // namespace tavro
