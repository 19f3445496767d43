#pragma once
// Texts for coroutine code. GCC 12 mishandles QStringLiteral's static data, and temporaries that
// live across a co_await, inside coroutine frames: coroutine bodies take their texts through utf8()
// and await only named locals.
#include <QString>

namespace tavro {

inline QString utf8(const char *text) { return QString::fromUtf8(text); }

} // namespace tavro
