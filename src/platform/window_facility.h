#pragma once
// The main window as the tray sees it: show and focus, hide, destroy (which ends the process), and
// prevent-close mode, in which a close request is reported instead of closing.
#include <QObject>
#include <QPointer>
#include <memory>

#include <QWindow>

namespace tavro::platform {

class WindowFacility : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WindowFacility() override = default;

    virtual void showAndFocus() = 0;
    virtual void hide() = 0;
    virtual void destroy() = 0;
    virtual void setPreventClose(bool on) = 0;
    virtual bool isVisible() const = 0;
    virtual bool isDestroyed() const = 0;

signals:
    // The user asked to close the window while prevent-close mode is on.
    void closeRequested();
};

// Drives a QWindow (the QML root). Until a window is attached every operation does nothing;
// destroying the window quits the application.
class QtWindowFacility final : public WindowFacility {
    Q_OBJECT
public:
    using WindowFacility::WindowFacility;
    void attach(QWindow *window);
    QWindow *window() const { return m_window; }

    void showAndFocus() override;
    void hide() override;
    void destroy() override;
    void setPreventClose(bool on) override { m_preventClose = on; }
    bool isVisible() const override;
    bool isDestroyed() const override { return m_destroyed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> m_window;
    bool m_preventClose = false;
    bool m_destroyed = false;
};

// The process's window facility (a QtWindowFacility unless a test injects another).
std::shared_ptr<WindowFacility> windowFacility();
void setWindowFacility(std::shared_ptr<WindowFacility> facility);

} // namespace tavro::platform
