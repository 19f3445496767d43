#pragma once
// The palette's roles. View rules say which tone a part is drawn in; Theme.toneColor() maps each
// tone to its colour, so the colours themselves are written once, in Theme.qml.
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tavro {

namespace tone {
Q_NAMESPACE
QML_NAMED_ELEMENT(Tone)

enum class Tone {
    Neutral,   // idle, unknown, closed: grey
    Success,   // connected, passed, in service: teal
    Warning,   // needs attention soon: amber
    Danger,    // failed or nearly used up: red
    Info,      // under way: blue
    Accent,    // the seed's light tone
    Highlight, // a further step of a sequence: violet
    Brand,     // the seed itself
    Muted,     // white at 54 %
    Secondary, // white at 70 %
};
Q_ENUM_NS(Tone)
} // namespace tone

using Tone = tone::Tone;

} // namespace tavro
