import QtQuick
import QtQuick.Window
import Harlix.Design

// The root view's side of the looks, as the app's root does it, for tests: on every build it
// writes the accent and the palette, builds the light and the dark theme and picks one by the
// theme mode (never the system's choice); the builder around the routes then writes the
// brightness in force, the simple theme and the palette again, colours the navigation bar and
// wraps the navigator in the cross-fade, the system-bar style, the ticker switch, the reducing
// glass settings, the app background, the title-bar inset and the clamped text scale.
Window {
    id: app
    objectName: "designTestRoot"
    width: 480
    height: 640
    visible: true
    color: "transparent"

    // The settings the providers would give.
    property string themeMode: "dark"
    property int accent: 0
    property int palette: 0
    property bool simpleTheme: false
    property real textScale: 1.0

    property tolmarTheme lightTheme
    property tolmarTheme darkTheme
    property tolmarTheme theme
    property color navigationBarColor
    property bool lightStatusIcons: true
    readonly property real clampedTextScale: Math.min(1.2, Math.max(1.0, textScale))
    property alias navigator: stack
    property alias fade: fade
    property int builds: 0

    function pushPage(page) { return stack.push(page) }

    function build() {
        TolmarTokens.activeAccent = accent
        TolmarTokens.darkPalette = palette
        lightTheme = TolmarThemes.build(false, accent)
        darkTheme = TolmarThemes.build(true, accent, palette)
        theme = themeMode === "light" ? lightTheme : darkTheme
        buildTop()
        builds++
    }
    function buildTop() {
        TolmarTokens.active = theme.dark ? TolmarTokens.Dark : TolmarTokens.Light
        TolmarTokens.simpleTheme = simpleTheme
        TolmarTokens.darkPalette = palette
        navigationBarColor = Surfaces.auroraBottom(theme.dark, simpleTheme, TolmarTokens.revision)
        lightStatusIcons = theme.dark
        fade.dark = theme.dark
        fade.accent = accent
        fade.simpleTheme = simpleTheme
        fade.palette = palette
    }
    onThemeModeChanged: build()
    onAccentChanged: build()
    onPaletteChanged: build()
    onSimpleThemeChanged: build()
    Component.onCompleted: build()

    ThemeSwitchFade {
        id: fade
        objectName: "themeSwitchFade"
        anchors.fill: parent
        // Animations pause while the app is not active.
        Item {
            id: ticker
            objectName: "tickerSwitch"
            anchors.fill: parent
            readonly property bool ticking: Qt.application.state === Qt.ApplicationActive

            Item {
                id: glassConfig
                objectName: "glassConfig"
                anchors.fill: parent
                GlassConfig.reduce: true

                AuroraBackground {
                    id: aurora
                    objectName: "auroraBackground"
                    anchors.fill: parent
                    dark: app.theme.dark
                    simple: app.simpleTheme

                    Item {
                        objectName: "titleBarInset"
                        anchors.fill: parent
                        anchors.topMargin: 0
                        TolmarStackView {
                            id: stack
                            objectName: "navigator"
                            anchors.fill: parent
                            initialItem: TolmarPage {
                                objectName: "homePage"
                                GlassCard {
                                    objectName: "homeCard"
                                    x: 40; y: 200; width: 400; height: 120
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
