/*
 * Packs a dialog's answer under fixed keys for QML; gone gives a map without keys.
 */
#include "ui/account/dialog_answer.h"

namespace tavro::dialog_answer {

QVariantMap outcome(bool close, const QString &snack, int durationMs) {
    return {{QStringLiteral("close"), close}, {QStringLiteral("snack"), snack}, {QStringLiteral("duration"), durationMs}};
}

QVariantMap gone() { return {}; }

} // namespace tavro::dialog_answer
