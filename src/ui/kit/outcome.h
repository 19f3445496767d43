#pragma once
// What a screen's action hands back to its page: whether it went through, the snack bar it shows
// and whether the page, dialog or sheet closes. One shape for every action, so each page reads the
// same fields whatever it asked for; made by plain functions, so tests read it without QML.
#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

namespace tavro {

struct Outcome {
    Q_GADGET
    QML_VALUE_TYPE(outcome)
    Q_PROPERTY(bool ok MEMBER ok)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(bool close MEMBER close)
    Q_PROPERTY(int duration MEMBER duration)
    Q_PROPERTY(QString action MEMBER action)
public:
    static constexpr int kSnackDuration = 4000; // the snack bar's own default, ms

    bool ok = false;               // the action went through
    QString text;                  // the snack bar's text; "" shows none
    bool close = false;            // the page, dialog or sheet closes
    int duration = kSnackDuration; // how long the snack bar stays, ms
    QString action;                // the snack bar's action label ("" for a plain bar)

    // Nothing to show: nothing was sent, or the screen went away meanwhile.
    static Outcome none() { return {}; }
    // Went through, and the screen itself shows it (a switch that stays, a page that changes).
    static Outcome done() { return say(QString(), true); }
    // A snack bar and nothing else.
    static Outcome say(const QString &text, bool ok = false) {
        Outcome o;
        o.ok = ok;
        o.text = text;
        return o;
    }
    // Went through (or not): a success closes the page, a failure leaves it open.
    static Outcome closingOnSuccess(bool ok, const QString &text) {
        Outcome o = say(text, ok);
        o.close = ok;
        return o;
    }
};

} // namespace tavro
