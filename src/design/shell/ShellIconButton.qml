import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Harlix.Shell

// A square icon button of the shell, sized by its chrome. Works alike with a pointer, a
// keyboard and a remote: a click, Space, Return, Enter or Select calls onTap. Set the icon
// through `icon.source`; `iconView` replaces it (a spinner while something loads).
AbstractButton {
    id: button

    property shellChrome chrome: Shell.pointerChrome
    property string tooltip
    property bool active: false
    property bool fillActive: false
    // The icon's colour instead of the computed one; none while invalid.
    property color color
    property Component iconView
    signal tap()

    readonly property int fixedMotion: 180  // also under reduced motion

    implicitWidth: chrome.controlHeight
    implicitHeight: chrome.controlHeight
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Accessible.onPressAction: button.tap()

    onClicked: button.tap()
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Select || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            button.tap()
        }
    }

    ShellIconButtonLook {
        id: look
        objectName: "shellIconButtonLook"
        active: button.active
        fillActive: button.fillActive
        hovered: button.hovered
        focused: button.visualFocus
        color: button.color
    }

    background: Rectangle {
        objectName: "shellIconButtonBackground"
        radius: button.chrome.cornerRadius
        color: look.background
        border.width: button.chrome.iconFocusBorder
        border.color: look.borderColor
        Behavior on color { ColorAnimation { duration: button.fixedMotion } }
        Behavior on border.color { ColorAnimation { duration: button.fixedMotion } }
    }

    contentItem: Item {
        IconImage {
            objectName: "shellIconButtonIcon"
            anchors.centerIn: parent
            visible: button.iconView === null
            source: button.icon.source
            name: button.icon.name
            width: button.chrome.iconSize
            height: button.chrome.iconSize
            sourceSize.width: button.chrome.iconSize
            sourceSize.height: button.chrome.iconSize
            color: look.iconColor
        }
        Loader {
            objectName: "shellIconButtonView"
            anchors.centerIn: parent
            active: button.iconView !== null
            sourceComponent: button.iconView
        }
    }

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    ToolTip {
        id: tip
        objectName: "shellIconButtonTooltip"
        visible: button.hovered && button.tooltip.length > 0
        delay: 500
        text: button.tooltip
        contentItem: Text {
            text: tip.text
            textFormat: Text.PlainText
            font: tip.font
            color: tip.palette.toolTipText
        }
    }
}
