pragma Singleton
import QtQuick

// The single dark theme: every screen takes its colours and sizes from here.
QtObject {
    readonly property color seed: "#3D5AFE"
    readonly property color background: "#0E1116"
    readonly property color surface: "#0E1116"
    readonly property color card: "#171B22"
    readonly property color error: "#FF5370"
    readonly property color teal: "#00E5C7"
    readonly property color amber: "#FFB300"
    readonly property color text: "#FFFFFF"
    readonly property color textSecondary: Qt.rgba(1, 1, 1, 0.7)
    readonly property color textMuted: Qt.rgba(1, 1, 1, 0.54)
    readonly property color fallbackPanel: "#1A1A2E"
    readonly property int cardRadius: 18
    readonly property int cardSpacing: 8
    readonly property int buttonHeight: 52
    readonly property int buttonRadius: 14
    readonly property int buttonTextSize: 16
    readonly property int inputRadius: 14
    readonly property int titleSize: 20
    readonly property string fontFamily: "Noto Sans CJK SC"
    readonly property string iconFamily: "Material Icons"
}
