import QtQuick
import QtQuick.Controls
import Harlix.Shell

// One option of a ShellSegmented: its label on the thumb when selected.
AbstractButton {
    id: segment

    property shellChrome chrome: Shell.pointerChrome
    property string label
    property bool selected: false
    property color thumbColor
    property bool dense: false
    signal tap()

    readonly property int fixedMotion: 180  // also under reduced motion

    padding: 0
    leftPadding: chrome.segmentInset(dense)
    rightPadding: chrome.segmentInset(dense)
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: segment.tap()

    onClicked: segment.tap()
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Select || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            segment.tap()
        }
    }

    ShellSegmentLook {
        id: look
        objectName: "shellSegmentLook"
        selected: segment.selected
        hovered: segment.hovered
        focused: segment.visualFocus
        thumbColor: segment.thumbColor
    }

    background: Item {
        // The selected segment's soft shadow (black at 12 %, 1 below, blur 3) as two faint
        // rounded layers: a shader effect would leave the software renderer with no thumb.
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 1
            anchors.bottomMargin: -1
            radius: segment.chrome.segmentRadius
            color: Qt.rgba(0, 0, 0, 0.08)
            visible: segment.selected
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -1
            anchors.topMargin: 0
            anchors.bottomMargin: -2
            radius: segment.chrome.segmentRadius + 1
            color: Qt.rgba(0, 0, 0, 0.04)
            visible: segment.selected
        }
        Rectangle {
            objectName: "shellSegmentBackground"
            anchors.fill: parent
            radius: segment.chrome.segmentRadius
            color: look.background
            border.width: segment.chrome.segmentFocusBorder
            border.color: look.borderColor
            Behavior on color { ColorAnimation { duration: segment.fixedMotion; easing.type: Easing.OutCubic } }
            Behavior on border.color { ColorAnimation { duration: segment.fixedMotion; easing.type: Easing.OutCubic } }
        }
    }

    contentItem: Text {
        objectName: "shellSegmentLabel"
        text: segment.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: segment.chrome.segmentFontSize(segment.dense)
        font.weight: segment.selected ? Font.Bold : Font.Medium
        color: look.labelColor
        Behavior on color { ColorAnimation { duration: segment.fixedMotion; easing.type: Easing.OutCubic } }
    }

    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
