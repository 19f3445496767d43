/*
 * An event filter owned by the window swallows a plain Return or Enter meant for a focused button
 * and sends that button a matching Space event instead.
 */
#include "ui/kit/enter_activates.h"
#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace tavro {

namespace {
class EnterActivates : public QObject {
public:
    explicit EnterActivates(QQuickWindow *window) : QObject(window), m_window(window) {}

    bool eventFilter(QObject *, QEvent *event) override {
        // Releases are translated as well as presses: a button clicks when Space is released, so a
        // press alone would leave it held down.
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Keypad Enter carries KeypadModifier, so that bit is ignored; with Ctrl, Shift or Alt the
        // key passes through.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        QQuickItem *focused = m_window->activeFocusItem();
        if (!focused || !focused->inherits("QQuickAbstractButton"))
            return false;
        QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
        QCoreApplication::sendEvent(focused, &space);
        return true;
    }

private:
    QQuickWindow *m_window;
};
} // namespace

void installEnterActivates(QQuickWindow *window) {
    if (window)
        window->installEventFilter(new EnterActivates(window));
}

} // namespace tavro
