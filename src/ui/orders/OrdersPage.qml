import QtQuick
import TavroValdor

// The orders tab (its list arrives with the orders screen).
PlaceholderPage {
    objectName: "orders-page"
    title: "订单"
    icon: Theme.icons.receiptLong
}
