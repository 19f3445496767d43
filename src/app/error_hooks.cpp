/*
 * Feeds three kinds of failure into the one CrashReporter: exceptions thrown while Qt delivers an
 * event, warnings from the QML engine, and exceptions from detached work. Each path passes its own
 * source tag, which tells the records apart.
 */
#include "app/error_hooks.h"
#include "service/async.h"
#include "service/logging/crash_reporter.h"
#include <QQmlEngine>
#include <cstdio>

namespace tavro {

bool ValdorApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        CrashReporter::instance().record(std::current_exception(), std::nullopt, QString::fromLatin1(CrashReporter::kPlatform));
        // The receiver's own result is lost with the exception, so a sendEvent() caller gets
        // false.
        return false;
    }
}

void reportQmlErrors(const QList<QQmlError> &errors) {
    for (const QQmlError &e : errors) {
        std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        std::optional<QString> extra;
        try {
            // The failing element's description: where it is declared and what the engine said of it.
            extra = e.url().isEmpty() ? QString() : QStringLiteral("%1:%2:%3").arg(e.url().toString()).arg(e.line()).arg(e.column());
        } catch (...) {
            extra.reset();
        }
        CrashReporter::instance().record(QmlBuildError(e.description().toStdString()), e.toString(),
                                         QString::fromLatin1(CrashReporter::kUiFramework), extra);
    }
}

void installUiFrameworkHook(QQmlEngine &engine) {
    // reportQmlErrors prints each error itself, so leaving the engine's own output on would show
    // it twice.
    engine.setOutputWarningsToStandardError(false);
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [](const QList<QQmlError> &errors) { reportQmlErrors(errors); });
}

void installTopLevelHandler() {
    setTopLevelHandler([](std::exception_ptr error) {
        CrashReporter::instance().record(error, std::nullopt, QString::fromLatin1(CrashReporter::kTopLevel));
    });
}

} // namespace tavro
