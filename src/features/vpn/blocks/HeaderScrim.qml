import QtQuick
import Harlix.Design
import Harlix.Vpn.Blocks

// The cover under the collapsed portrait header: the app background over `coverHeight` plus a
// fade of 26, in proportion to `progress`; nothing at all at progress 0 or without height.
HeaderScrimItem {
    objectName: "headerScrim"
    dark: TolmarTokens.active === TolmarTokens.Dark
    simple: TolmarTokens.simpleTheme
    height: implicitHeight
    visible: drawing
    enabled: false
}
