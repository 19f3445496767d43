#include "platform/platform.h"
#include <QStandardPaths>

namespace tavro::platform {

QString supportDir() {
    const QString overridden = qEnvironmentVariable("TAVRO_SUPPORT_DIR");
    if (!overridden.isEmpty())
        return overridden;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : joinPath(base, QStringLiteral("tavro-valdor"));
}

} // namespace tavro::platform
