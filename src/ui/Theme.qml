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
    readonly property string fontFamily: "Noto Sans CJK SC"

    // The bundled Material Icons font; glyphs are addressed by code point.
    readonly property FontLoader iconFont: FontLoader { source: "qrc:/fonts/MaterialIcons-Regular.ttf" }
    readonly property string iconFamily: iconFont.status === FontLoader.Ready ? iconFont.name : "Material Icons"
    readonly property QtObject icons: QtObject {
        // Identity verification and registration forms.
        readonly property string search: "\ue8b6"
        readonly property string radioOn: "\ue837"
        readonly property string radioOff: "\ue836"
        readonly property string checkBox: "\ue834"
        readonly property string checkBoxBlank: "\ue835"
        readonly property string alternateEmail: "\ue0e6"
        readonly property string shield: "\ue9e0"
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
    }
}
