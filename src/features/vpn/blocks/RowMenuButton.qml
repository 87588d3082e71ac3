import QtQuick
import QtQuick.Controls
import Harlix.Design

// A row's menu: a vertical three-dot mark in a round ink response that runs tap(), named and
// tooltipped "Manage".
Item {
    id: button
    objectName: "rowMenuButton"
    // The app sets the engine's language; alone (tests, tools) the default locale.
    property string locale: Qt.uiLanguage.length > 0 ? Qt.uiLanguage : Qt.locale().name
    readonly property string label: Surfaces.tr("manage", locale)
    signal tap()

    implicitWidth: 16 + 8
    implicitHeight: 16 + 12

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.tap()

    Rectangle {
        // The ink: a circle of radius 18 about the mark while hovered or pressed.
        objectName: "rowMenuInk"
        anchors.centerIn: parent
        width: 36
        height: 36
        radius: 18
        color: TolmarTokens.textPrimary
        opacity: area.pressed ? 0.12 : area.containsMouse ? 0.06 : 0
        Behavior on opacity { NumberAnimation { duration: Motion.d(Motion.media, 180) } }
    }
    Column {
        // Three dots, one above the other, in a 16 square.
        anchors.centerIn: parent
        spacing: 2.5
        Repeater {
            model: 3
            Rectangle {
                width: 3.5
                height: 3.5
                radius: 1.75
                color: TolmarTokens.textFaint
            }
        }
    }
    MouseArea {
        id: area
        anchors.centerIn: parent
        width: 36
        height: 36
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.tap()
    }
    ToolTip.visible: area.containsMouse
    ToolTip.delay: 600
    ToolTip.text: label
}
