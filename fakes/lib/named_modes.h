#pragma once
// The fakes' fault modes by the names their command-line options and tests use.
#include <QList>
#include <QPair>
#include <QString>

namespace tavro::fakes {

// The mode called `name`; `fallback` (and *ok false) for an unknown name.
template <typename Mode>
Mode modeByName(const QList<QPair<QString, Mode>> &names, const QString &name, Mode fallback, bool *ok) {
    for (const auto &n : names)
        if (n.first == name) {
            if (ok) *ok = true;
            return n.second;
        }
    if (ok) *ok = false;
    return fallback;
}

} // namespace tavro::fakes
