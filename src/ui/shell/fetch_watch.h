#pragma once
// A page's watch on a fetched value: while this item lives (and its source is set) the value is
// watched, so it is fetched on first sight and discarded when the last page lets go.
#include "state/fetched_value.h"
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace tavro {

class FetchWatch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::FetchedValueBase *source READ source WRITE setSource NOTIFY sourceChanged)
public:
    explicit FetchWatch(QObject *parent = nullptr) : QObject(parent) {}
    ~FetchWatch() override { release(); }

    FetchedValueBase *source() const { return m_source; }
    void setSource(FetchedValueBase *source) {
        if (source == m_source)
            return;
        release();
        m_source = source;
        if (m_source)
            m_source->watch();
        emit sourceChanged();
    }

signals:
    void sourceChanged();

private:
    void release() {
        if (m_source)
            m_source->unwatch();
        m_source = nullptr;
    }
    QPointer<FetchedValueBase> m_source;
};

} // namespace tavro
