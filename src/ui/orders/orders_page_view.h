#pragma once
// The orders list's decisions and texts: its tiles, chips and activation button. The page only lays these out.
#include "model/order.h"
#include "ui/kit/tone.h"
#include <QString>
#include <vector>

namespace tavro {

namespace orders_page {

inline const QString kEmptyText = QStringLiteral("暂无订单 · 点击右上角购物车图标立即开通您的海外线路");

// Shown when the list is not empty and holds a hardware order, or no order with a known tier.
bool activationShown(const std::vector<OrderCard> &orders);
QString tileTitle(const OrderCard &order);    // "planName  ·  termLabel"
QString tileSubtitle(const OrderCard &order); // "订单号：…"
Tone chipTone(const QString &status);
bool payShown(const QString &status); // only exactly "pending"
// The snack bar after an activation answer.
QString activateMessage(bool ok, const QString &msg);

} // namespace orders_page

} // namespace tavro
