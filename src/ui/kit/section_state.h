#pragma once
// What a section that fetches its data shows (SectionLoader.qml): its placeholder while loading,
// the error row with a retry, its content, or, for a section with a variant of its own when
// there is nothing to show, that variant.
#include "state/fetched_value.h"
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tavro {

namespace section {
Q_NAMESPACE
QML_NAMED_ELEMENT(SectionState)

enum class SectionState { Loading, Error, Loaded, Empty };
Q_ENUM_NS(SectionState)
} // namespace section

using SectionState = section::SectionState;

// A value shows, also while a refresh runs; without one, an error; else it is still loading.
inline SectionState sectionStateOf(bool loaded, bool failed) {
    if (loaded)
        return SectionState::Loaded;
    return failed ? SectionState::Error : SectionState::Loading;
}
template <typename T>
SectionState sectionStateOf(const FetchedValue<T> &v) {
    return sectionStateOf(v.value().has_value(), v.hasError());
}

} // namespace tavro
