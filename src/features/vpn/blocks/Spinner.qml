import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Shell

// The busy ring of the desktop list: 14 x the chrome's scale, stroke 2, in the accent's light tone.
BusyIndicator {
    id: spinner
    objectName: "spinner"
    property shellChrome chrome: Shell.pointerChrome
    implicitWidth: 14 * chrome.scale
    implicitHeight: 14 * chrome.scale
    padding: 0
    running: visible
    palette.dark: TolmarTokens.accent2
    Accessible.role: Accessible.Animation
    Accessible.name: "busy"
}
