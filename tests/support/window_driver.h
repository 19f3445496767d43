#pragma once
// For UI tests that load the real window offscreen: finds visible items by objectName and acts on
// them with QTest's mouse and key events. Mixed into a test class beside QObject.
#include "app/automation_server.h"
#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>
#include <QtTest>
#include <memory>

namespace tavro::test {

inline QQuickItem *findVisible(QQuickItem *item, const QString &name) {
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findVisible(child, name))
            return found;
    return nullptr;
}

class WindowDriver {
public:
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    // The real window (Main.qml) in a new engine, not yet waited for on screen; false when it
    // did not load.
    bool loadMainWindow() {
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/TavroValdor/shell/Main.qml")));
        window = engine->rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        return window != nullptr;
    }

    QQuickItem *item(const QString &name) const { return window ? findVisible(window->contentItem(), name) : nullptr; }
    bool waitFor(const QString &name, int ms = 10000) const {
        return QTest::qWaitFor([&] { return item(name) != nullptr; }, ms);
    }
    bool waitGone(const QString &name, int ms = 5000) const {
        return QTest::qWaitFor([&] { return item(name) == nullptr; }, ms);
    }
    // The item's text ("" when it is not shown).
    QString text(const QString &name) const {
        QQuickItem *i = item(name);
        return i ? i->property("text").toString() : QString();
    }
    void click(const QString &name) const {
        // Layouts place an item that just appeared on the next polish; click where it will be drawn.
        QQuickTest::qWaitForPolish(window, 1000);
        QQuickItem *i = item(name);
        QVERIFY2(i, qPrintable(name));
        // An item still moving (a page or bar sliding in) is clicked where it comes to rest.
        QPointF at = i->mapToScene(QPointF());
        for (int k = 0; k < 20; ++k) {
            QTest::qWait(25);
            const QPointF now = i->mapToScene(QPointF());
            if (now == at)
                break;
            at = now;
        }
        if (!shownInView(i)) {
            revealInFlickables(i);
            QQuickTest::qWaitForPolish(window, 1000);
        }
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint());
    }
    // Focuses the item, then one key event per character, as a keyboard or input method sends them.
    void typeInto(const QString &name, const QString &text) const {
        QQuickItem *i = item(name);
        QVERIFY2(i, qPrintable(name));
        i->forceActiveFocus();
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(window, &press);
            QCoreApplication::sendEvent(window, &release);
        }
    }
};

} // namespace tavro::test
