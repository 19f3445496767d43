#pragma once
// A way to stop a request from outside (a download's "取消"): cancel() aborts the transfer it was
// given to, which then fails as cancelled and leaves no file behind.
#include <QObject>

namespace tavro {

class CancelToken : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isCancelled() const { return m_cancelled; }
    void cancel() {
        if (m_cancelled)
            return;
        m_cancelled = true;
        emit cancelled();
    }

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

} // namespace tavro
