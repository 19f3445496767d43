#pragma once
#include <QApplication>
#include <QList>
#include <QQmlError>
#include <stdexcept>

class QQmlEngine;

namespace tavro {

// An error the UI framework reported while building a screen part.
class QmlBuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The application object doubles as the platform-callback hook: an exception escaping a Qt event
// handler is reported and treated as handled, so the event loop keeps running.
class ValdorApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};

// UI framework hook: every error the QML engine reports goes to the console, then to the crash reporter.
void installUiFrameworkHook(QQmlEngine &engine);
// Top-level handler for errors escaping detached asynchronous work.
void installTopLevelHandler();
void reportQmlErrors(const QList<QQmlError> &errors);

} // namespace tavro
