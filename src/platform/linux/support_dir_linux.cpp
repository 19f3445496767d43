/*
 * Resolves the directory for the program's data: a developer override wins, else a folder under
 * the user's generic data location, or an empty string without one.
 */
#include "platform/platform.h"
#include "build_config.h"
#include <QStandardPaths>

namespace tavro::platform {

QString supportDir() {
    const QString overridden = BuildConfig::devOverride("TAVRO_SUPPORT_DIR");
    if (!overridden.isEmpty())
        return overridden;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : joinPath(base, QStringLiteral("tavro-valdor"));
}

} // namespace tavro::platform
