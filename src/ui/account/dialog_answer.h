#pragma once
// What an account dialog's request resolves to in QML: {close, snack, duration}, or an empty map when
// the dialog went away. Coroutine frames and QStringLiteral's static arrays do not mix on GCC 12, so
// the dialogs' coroutines take these maps from plain functions.
#include <QString>
#include <QVariantMap>

namespace tavro::dialog_answer {

QVariantMap outcome(bool close, const QString &snack, int durationMs = 4000);
QVariantMap gone();

} // namespace tavro::dialog_answer
