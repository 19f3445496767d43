#pragma once
// After the customer closes pages or the connection changes state, the memory those needed is free
// but still held by the heap. Once things have been quiet for a moment, it goes back to the system.
#include <QObject>
#include <QTimer>
#include <functional>

class QQmlEngine;

namespace tavro {

class QuietTrim : public QObject {
public:
    // `release` runs once `quietMs` have passed without another noteRelease().
    QuietTrim(int quietMs, std::function<void()> release, QObject *parent = nullptr);
    // Something that frees memory just happened: trim once things are quiet again.
    void noteRelease();

private:
    QTimer m_quiet;
    std::function<void()> m_release;
};

// Watches the page stack and the connection status of the running client: the script heap of
// `engine` is collected before a page is built or a connect starts, and when things are quiet,
// before the heap's free memory is handed back.
void installQuietTrim(QQmlEngine *engine, QObject *parent);

} // namespace tavro
