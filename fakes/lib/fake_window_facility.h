/*
 * Requests flip public fields that a test can read back or preset, and no real window is involved.
 * Destruction is final: nothing here clears the flag again.
 */
#pragma once
// A main window that only records what was asked of it.
#include "platform/window_facility.h"

namespace tavro::test {

class FakeWindowFacility final : public platform::WindowFacility {
    Q_OBJECT
public:
    using WindowFacility::WindowFacility;
    void showAndFocus() override {
        // A call after destroy() neither shows the window nor counts as a focus.
        if (destroyed)
            return;
        visible = true;
        ++focusCount;
    }
    void hide() override { visible = false; }
    void destroy() override {
        destroyed = true;
        visible = false;
    }
    void setPreventClose(bool on) override { preventClose = on; }
    bool isVisible() const override { return visible; }
    bool isDestroyed() const override { return destroyed; }

    bool visible = true;
    bool destroyed = false;
    bool preventClose = false;
    int focusCount = 0;
};

} // namespace tavro::test
