#pragma once
// The main shell's one rule: entering the account tab from another tab refreshes quota, wallet,
// customer and device data, then counts the entry.
#include "state/app_state.h"
#include <QObject>
#include <QQmlEngine>

namespace tavro {

class HomeShellModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit HomeShellModel(QObject *parent = nullptr);
    Q_INVOKABLE void select(int tab); // a HomeTab

private:
    void onHomeTabChanged(int previous, int current);
};

} // namespace tavro
