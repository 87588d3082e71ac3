import QtQuick
import QtQuick.Controls
import Harlix.Design

// The modal bottom sheet shown by TolmarSheets.show. It rises in over Motion.d(280 ms) and sinks
// out over Motion.d(200 ms); `finished` carries the value it was closed with (undefined when it
// was dismissed).
Popup {
    id: sheet

    property Component body
    property bool isScrollControlled: false
    property var result: undefined
    // qmllint disable type
    readonly property Item bodyItem: loader.item
    // qmllint enable type
    signal finished(var result)

    function closeWith(value) {
        result = value
        close()
    }

    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    background: null
    width: parent ? parent.width : 0
    height: Math.min(loader.implicitHeight, parent ? (isScrollControlled ? parent.height : parent.height * 9 / 16) : 0)
    x: 0
    y: parent ? parent.height - height : 0

    enter: Transition {
        NumberAnimation {
            property: "y"; from: sheet.parent ? sheet.parent.height : 0
            duration: Motion.d(Motion.media, 280); easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1]
        }
    }
    exit: Transition {
        NumberAnimation {
            property: "y"; to: sheet.parent ? sheet.parent.height : 0
            duration: Motion.d(Motion.media, 200); easing.bezierCurve: [0.55, 0.055, 0.675, 0.19, 1, 1]
        }
    }

    // The loader's id is read above; its creation need not be deferred.
    // qmllint disable deferred-property-id
    contentItem: Loader {
        id: loader
        // Popups lie outside the window's mirrored tree.
        LayoutMirroring.enabled: Surfaces.rightToLeft
        LayoutMirroring.childrenInherit: true
        sourceComponent: sheet.body
    }
    // qmllint enable deferred-property-id

    onClosed: {
        sheet.finished(sheet.result)
        sheet.destroy()
    }
}
