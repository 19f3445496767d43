#pragma once
// A desktop notification facility that keeps every notification shown, or fails when asked to.
#include "platform/platform.h"
#include <QList>
#include <QPair>
#include <stdexcept>

namespace tavro::test {

class RecordingNotifier final : public platform::Notifier {
public:
    QCoro::Task<> setup(QString) override { co_return; }
    void show(const QString &title, const QString &body) override {
        if (failing)
            throw std::runtime_error("notification service unavailable");
        shown.append({title, body});
    }
    QStringList bodies() const {
        QStringList out;
        for (const auto &n : shown)
            out << n.second;
        return out;
    }
    QList<QPair<QString, QString>> shown;
    bool failing = false;
};

} // namespace tavro::test
