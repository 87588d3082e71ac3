import QtQuick
import Harlix.Design
import Harlix.App

// The root of the view tree, an item that the window's view fills. The look, the locale, the
// text scale and the ticking come from Root (which writes the process-wide looks on every
// rebuild); here they only become the layers every route lies in, outermost first: the look
// cross-fade, the ticker switch, the glass settings, the app background, the title-bar inset
// (nothing on this desktop), the text-scale layer and the navigator, whose home is the boot gate.
Item {
    id: app
    objectName: "tolmarApp"

    LayoutMirroring.enabled: Root.rightToLeft
    LayoutMirroring.childrenInherit: true

    ThemeSwitchFade {
        id: fade
        objectName: "themeSwitchFade"
        anchors.fill: parent
        dark: Root.dark
        accent: Root.accent
        simpleTheme: Root.simpleTheme
        palette: Root.palette

        // Animated views bind their running to `ticking` (Root.ticking): nothing animates
        // while the window is hidden or minimised.
        Item {
            id: tickers
            objectName: "tickerSwitch"
            anchors.fill: parent
            readonly property bool ticking: Root.ticking

            Item {
                id: glass
                objectName: "glassConfig"
                anchors.fill: parent
                GlassConfig.reduce: true
                GlassConfig.backdrop: aurora

                AuroraBackground {
                    id: aurora
                    objectName: "auroraBackground"
                    anchors.fill: parent
                    dark: Root.dark
                    simple: Root.simpleTheme

                    Item {
                        objectName: "titleBarInset"
                        anchors.fill: parent

                        Item {
                            id: scaled
                            objectName: "textScaleLayer"
                            anchors.fill: parent
                            readonly property real textScale: Root.textScale

                            // The navigator and its gate are compiled and made between the
                            // frames after the first, once the fonts are in: the first frame is
                            // the background alone.
                            Loader {
                                anchors.fill: parent
                                asynchronous: true
                                focus: true
                                active: Root.fontsIn
                                source: Qt.resolvedUrl("RootNavigator.qml")
                            }
                            Item {
                                id: overlay
                                objectName: "rootOverlay"
                                anchors.fill: parent
                                Component.onCompleted: Root.navigatorOverlay = overlay
                            }
                        }
                    }
                }
            }
        }
    }
}
