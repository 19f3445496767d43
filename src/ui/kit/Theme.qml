pragma Singleton
import QtQuick
import TavroValdor

// The single dark theme: every screen takes its colours, sizes and icons from here.
QtObject {
    readonly property color white: "#FFFFFF"
    readonly property color black: "#000000"
    readonly property color seed: "#3D5AFE"
    readonly property color seedSoft: tint(seed, 0.25)
    readonly property color primary: "#8C9EFF" // the seed's light tone: text and icons on dark surfaces
    readonly property color background: "#0E1116"
    readonly property color surface: "#0E1116"
    readonly property color card: "#171B22"
    readonly property color cardHigh: "#1E232C"
    readonly property color outline: tint(white, 0.08)
    readonly property color error: "#FF5370"
    readonly property color teal: "#00E5C7"
    readonly property color amber: "#FFB300"
    readonly property color blue: "#448AFF"
    readonly property color grey: "#8A93A3"
    readonly property color violet: "#B388FF"
    readonly property color green: "#4CAF50" // credits in the wallet's list
    readonly property color floating: "#2A303B" // snack bars and toasts
    readonly property color textOnTeal: "#00201C" // text on a teal fill
    readonly property color iconOnTeal: "#00332C" // the glyph on the teal power button
    readonly property color text: white
    readonly property color textSecondary: tint(white, 0.7)
    readonly property color textDim: tint(white, 0.6)
    readonly property color textMuted: tint(white, 0.54)
    readonly property color textDisabled: tint(white, 0.38)
    readonly property color fallbackPanel: "#1A1A2E"
    readonly property color chartGrid: "#12FFFFFF"  // the traffic chart's faint bands
    readonly property color chartLabel: "#8AFFFFFF" // its date titles
    readonly property int cardRadius: 18
    readonly property int cardSpacing: 8
    readonly property int cardPadding: 16
    readonly property int buttonHeight: 52
    readonly property int buttonRadius: 14
    readonly property int buttonTextSize: 16
    readonly property int inputRadius: 14
    readonly property int inputHeight: 56
    // The text sizes, smallest first (Caption, Body and Heading take theirs from here).
    readonly property int tinySize: 11
    readonly property int captionSize: 12
    readonly property int noteSize: 13
    readonly property int bodySize: 14
    readonly property int itemSize: 15
    readonly property int headingSize: 16
    readonly property int subtitleSize: 17
    readonly property int dialogTitleSize: 18
    readonly property int titleSize: 20
    readonly property int displaySmallSize: 22
    readonly property int displayMediumSize: 24
    readonly property int displaySize: 28
    readonly property int displayLargeSize: 30
    readonly property int navHeight: 72
    readonly property int navLabelSize: 12
    readonly property int pageMargin: 20
    readonly property string fontFamily: "Tavro Sans" // the bundled cut of Noto Sans CJK SC (interface_font.h)

    // The colour of a view rule's tone (ui/kit/tone.h).
    function toneColor(tone) {
        switch (tone) {
        case Tone.Success: return teal
        case Tone.Warning: return amber
        case Tone.Danger: return error
        case Tone.Info: return blue
        case Tone.Accent: return primary
        case Tone.Highlight: return violet
        case Tone.Brand: return seed
        case Tone.Muted: return textMuted
        case Tone.Secondary: return textSecondary
        }
        return grey
    }

    // A colour of the palette at the given opacity (faint fills and borders in a part's own tone).
    function tint(c, alpha) {
        return Qt.rgba(c.r, c.g, c.b, alpha)
    }

    // The bundled Material Icons font; glyphs are addressed by code point.
    // Registered with the interface font before the first window (installInterfaceFont()).
    readonly property string iconFamily: "Material Icons"
    readonly property IconSet icons: IconSet {}
}
