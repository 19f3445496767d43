pragma Singleton
import QtQuick

// The single dark theme: every screen takes its colours, sizes and icons from here.
QtObject {
    readonly property color seed: "#3D5AFE"
    readonly property color seedSoft: Qt.rgba(0x3D / 255, 0x5A / 255, 0xFE / 255, 0.25)
    readonly property color primary: "#8C9EFF" // the seed's light tone: text and icons on dark surfaces
    readonly property color background: "#0E1116"
    readonly property color surface: "#0E1116"
    readonly property color card: "#171B22"
    readonly property color cardHigh: "#1E232C"
    readonly property color outline: Qt.rgba(1, 1, 1, 0.08)
    readonly property color error: "#FF5370"
    readonly property color teal: "#00E5C7"
    readonly property color amber: "#FFB300"
    readonly property color blue: "#448AFF"
    readonly property color grey: "#8A93A3"
    readonly property color text: "#FFFFFF"
    readonly property color textSecondary: Qt.rgba(1, 1, 1, 0.7)
    readonly property color textDim: Qt.rgba(1, 1, 1, 0.6)
    readonly property color textMuted: Qt.rgba(1, 1, 1, 0.54)
    readonly property color textDisabled: Qt.rgba(1, 1, 1, 0.38)
    readonly property color fallbackPanel: "#1A1A2E"
    readonly property int cardRadius: 18
    readonly property int cardSpacing: 8
    readonly property int cardPadding: 16
    readonly property int buttonHeight: 52
    readonly property int buttonRadius: 14
    readonly property int buttonTextSize: 16
    readonly property int inputRadius: 14
    readonly property int inputHeight: 56
    readonly property int titleSize: 20
    readonly property int bodySize: 14
    readonly property int captionSize: 12
    readonly property int navHeight: 72
    readonly property int navLabelSize: 12
    readonly property int pageMargin: 20
    readonly property string fontFamily: "Tavro Sans" // the bundled cut of Noto Sans CJK SC (interface_font.h)

    // The bundled Material Icons font; glyphs are addressed by code point.
    // Registered with the interface font before the first window (installInterfaceFont()).
    readonly property string iconFamily: "Material Icons"
    readonly property QtObject icons: QtObject {
        // Identity verification and registration forms.
        readonly property string search: "\ue8b6"
        readonly property string radioOn: "\ue837"
        readonly property string radioOff: "\ue836"
        readonly property string checkBox: "\ue834"
        readonly property string checkBoxBlank: "\ue835"
        readonly property string alternateEmail: "\ue0e6"
        readonly property string shield: "\ue9e0"
        // The account screens' chart, device and security-log glyphs.
        readonly property string showChart: "\ue6e1"
        readonly property string trendingDown: "\ue8e3"
        readonly property string insights: "\uf092"
        readonly property string desktopWindows: "\ue30c"
        readonly property string devicesOther: "\ue337"
        readonly property string login: "\uea77"
        readonly property string personAdd: "\ue7fe"
        readonly property string pauseCircle: "\ue1a2"
        readonly property string circle: "\uef4a"
        readonly property string power: "\ue8ac"
        readonly property string account: "\ue853"
        readonly property string receipt: "\ue8b0"
        readonly property string receiptLong: "\uef6e"
        readonly property string verifiedUser: "\ue8e8"
        readonly property string phone: "\ue324"
        readonly property string lock: "\ue899"
        readonly property string visibility: "\ue8f4"
        readonly property string visibilityOff: "\ue8f5"
        readonly property string errorOutline: "\ue001"
        readonly property string info: "\ue88e"
        readonly property string check: "\ue86c"
        readonly property string close: "\ue5cd"
        readonly property string refresh: "\ue5d5"
        readonly property string cloudOff: "\ue2c1"
        readonly property string notifications: "\ue7f4"
        readonly property string logout: "\ue9ba"
        readonly property string hourglass: "\ue88b"
        readonly property string construction: "\uea3c"
        readonly property string helpOutline: "\ue8fd"
        readonly property string copy: "\ue14d"
        readonly property string arrowDown: "\ue5db"
        readonly property string arrowUp: "\ue5d8"
        readonly property string flag: "\ue153"
        readonly property string error: "\ue000"
        readonly property string checkCircle: "\ue86c"
        readonly property string arrowBack: "\ue5c4"
        readonly property string router: "\ue328"
        // The remaining screens' glyphs (Material Icons code points).
        readonly property string systemUpdate: "\ue62a"
        readonly property string update: "\ue923"
        readonly property string chevronRight: "\ue5cc"
        readonly property string wallet: "\ue850"
        readonly property string dataUsage: "\ue1af"
        readonly property string swapHoriz: "\ue8d4"
        readonly property string event: "\ue878"
        readonly property string devices: "\ue1b1"
        readonly property string history: "\ue889"
        readonly property string globe: "\ue80b"
        readonly property string home: "\ue88a"
        readonly property string bolt: "\uea0b"
        readonly property string warning: "\ue002"
        readonly property string add: "\ue145"
        readonly property string deleteIcon: "\ue872"
        readonly property string upload: "\ue2c6"
        readonly property string uploadFile: "\ue9fc"
        readonly property string photoCamera: "\ue412"
        readonly property string image: "\ue3f4"
        readonly property string badge: "\uea67"
        readonly property string description: "\ue873"
        readonly property string mail: "\ue158"
        readonly property string supportAgent: "\uf0e2"
        readonly property string chat: "\ue0b7"
        readonly property string settings: "\ue8b8"
        readonly property string wifi: "\ue63e"
        readonly property string dns: "\ue875"
        readonly property string speed: "\ue9e4"
        readonly property string networkCheck: "\ue640"
        readonly property string build: "\ue869"
        readonly property string schedule: "\ue8b5"
        readonly property string edit: "\ue3c9"
        readonly property string openInNew: "\ue89e"
        readonly property string autorenew: "\ue863"
        readonly property string cart: "\ue8cc"
        readonly property string payment: "\ue8a1"
        readonly property string creditCard: "\ue870"
        readonly property string bank: "\ue84f"
        readonly property string laptop: "\ue31e"
        readonly property string computer: "\ue30a"
        readonly property string security: "\ue32a"
        readonly property string key: "\ue0da"
        readonly property string sync: "\ue627"
        readonly property string block: "\ue14b"
        readonly property string done: "\ue876"
        readonly property string doneAll: "\ue877"
        readonly property string expandMore: "\ue5cf"
        readonly property string expandLess: "\ue5ce"
        readonly property string moreVert: "\ue5d4"
        readonly property string person: "\ue7fd"
        readonly property string pending: "\uef64"
        readonly property string cancel: "\ue5c9"
        readonly property string lockReset: "\ueade"
        readonly property string password: "\uf042"
        readonly property string download: "\uf090"
        readonly property string cloudDownload: "\ue2c0"
        readonly property string addCircle: "\ue147"
        readonly property string gift: "\ue8f6"
        readonly property string storage: "\ue1db"
        readonly property string lan: "\ueb2f"
        readonly property string travelExplore: "\ue2db"
        readonly property string gppGood: "\uf013"
        readonly property string verified: "\uef76"
        readonly property string premium: "\ue7af"
        readonly property string upgrade: "\uf0fb"
        readonly property string newReleases: "\ue031"
        readonly property string taskAlt: "\ue2e6"
        readonly property string qrCode: "\ue00a"
        readonly property string photoLibrary: "\ue413"
        readonly property string file: "\ue24d"
        readonly property string attachFile: "\ue226"
        readonly property string forum: "\ue0bf"
        readonly property string headset: "\ue311"
        readonly property string paste: "\ue14f"
        readonly property string tips: "\ue79a"
        readonly property string lightbulb: "\ue0f0"
        // the diagnosis screen and the support sheet
        readonly property string circleOutline: "\ue836"
        readonly property string healing: "\ue3f3"
        readonly property string menuBook: "\uea19"
        // orders
        readonly property string play: "\ue037"
        readonly property string call: "\ue0cd"
        readonly property string place: "\ue55f"
    }
}
