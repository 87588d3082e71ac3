import QtQuick
import Harlix.App

// A screen part: the screen from `source`, or the error view when it does not build.
Item {
    id: slot
    property alias source: host.source
    property alias ahead: host.ahead
    readonly property alias screen: host.screen
    readonly property alias made: host.made
    // The gate shows this slot: its screen, made a few frames later, takes the keys.
    property bool current: false
    signal done()

    function focusScreen() {
        if (slot.current && host.screen)
            host.screen.forceActiveFocus()
    }
    onCurrentChanged: slot.focusScreen()

    ScreenHost {
        id: host
        anchors.fill: parent
        onDone: slot.done()
        onScreenChanged: slot.focusScreen()
    }
    Loader {
        id: error
        anchors.fill: parent
        active: host.failure !== ""
        sourceComponent: ErrorView {}
    }
    Binding {
        target: error.item
        property: "text"
        value: host.failureText
    }
    Binding {
        target: error.item
        property: "plainText"
        value: host.failure
    }
}
