#pragma once
#include "ui/kit/page_navigator.h"

namespace tavro::test {

// The navigator's messages outlive a window: a snack bar left by one case would lie over the next
// window's bottom bar and take its taps.
inline void clearSnacks() {
    PageNavigator *nav = PageNavigator::instance();
    while (nav->snackShown())
        nav->snackDismissed();
}

} // namespace tavro::test
