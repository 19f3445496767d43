#pragma once
// Enter and Return press the focused button, switch, check box or radio button as Space does: the
// style answers to Space alone, while keyboard users expect both.
#include <QObject>

class QQuickWindow;

namespace tavro {

void installEnterActivates(QQuickWindow *window);

} // namespace tavro
