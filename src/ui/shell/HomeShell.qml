pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import TavroValdor

// The signed-in client: four pages in a stack, each built on its first visit, a bottom navigation
// bar below, and the page stack of Nav over all of it.
Rectangle {
    id: shell
    objectName: "home-shell"
    color: Theme.background

    HomeShellModel { id: model }

    // In the order of AppState's HomeTab, so a tab's place is its value.
    readonly property var tabs: [
        { tab: AppState.Connection, key: "connection", label: "连接", icon: Theme.icons.power, page: "../connection/ConnectionPage.qml" },
        { tab: AppState.Account, key: "account", label: "账户", icon: Theme.icons.account, page: "../account/AccountPage.qml" },
        { tab: AppState.Orders, key: "orders", label: "订单", icon: Theme.icons.receipt, page: "../orders/OrdersPage.qml" },
        { tab: AppState.Kyc, key: "kyc", label: "实名认证", icon: Theme.icons.verifiedUser, page: "../kyc/KycPage.qml" }
    ]

    StackLayout {
        id: pages
        objectName: "shell-pages"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: nav.top
        currentIndex: AppState.homeTab

        Repeater {
            model: shell.tabs
            // A tab is built on its first visit and kept: the window comes up with one page.
            SafeLoader {
                required property var modelData
                required property int index
                readonly property bool current: index === pages.currentIndex
                property bool visited: false
                onCurrentChanged: if (current) visited = true
                Component.onCompleted: if (current) visited = true
                objectName: "tab-" + modelData.key
                active: visited || current
                source: modelData.page
            }
        }
    }

    NavigationBar {
        id: nav
        objectName: "shell-nav"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        items: shell.tabs
        currentIndex: AppState.homeTab
        onSelected: (index) => model.select(shell.tabs[index].tab)
        onHeightChanged: Nav.bottomBarHeight = height
        Component.onCompleted: Nav.bottomBarHeight = height
        Component.onDestruction: Nav.bottomBarHeight = 0
    }

    PageStackHost {
        anchors.fill: parent
    }
}
