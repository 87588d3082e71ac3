import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Shell
// The list's C++ types live below the module's folder and its delegates read their rows by id,
// which the linter follows into neither.
// qmllint disable deferred-property-id

// The toolbar's add button: a tap opens the add sheet, its chevron asks for the add menu below
// itself.
AbstractButton {
    id: add

    property shellChrome chrome: Shell.pointerChrome
    property bool compact: false
    property string label
    property string moreLabel
    signal tap()
    // In window coordinates: 6 below the chevron's bottom-left corner.
    signal menu(point at)

    objectName: "addButton"
    implicitHeight: chrome.controlHeight
    implicitWidth: content.implicitWidth + 14
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: add.label
    Accessible.onPressAction: add.tap()
    onClicked: add.tap()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Select || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            add.tap()
        }
    }

    background: Rectangle {
        radius: 8
        color: add.hovered ? Qt.rgba(TolmarTokens.textPrimary.r, TolmarTokens.textPrimary.g, TolmarTokens.textPrimary.b, 0.07) : "transparent"
        border.width: 2
        border.color: add.visualFocus ? TolmarTokens.accent : "transparent"
        Behavior on color { ColorAnimation { duration: 180 } }
    }

    contentItem: Item {
        implicitWidth: content.implicitWidth
        Row {
            id: content
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text {
                text: "+"
                font.pixelSize: 18
                font.bold: true
                color: TolmarTokens.accent
                textFormat: Text.PlainText
                Accessible.ignored: true
            }
            Text {
                visible: !add.compact
                text: add.label
                font.pixelSize: 13
                font.bold: true
                color: TolmarTokens.textPrimary
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                Accessible.ignored: true
            }
            AbstractButton {
                id: chevron
                objectName: "addMore"
                width: 22
                height: add.height
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: add.moreLabel
                Accessible.onPressAction: chevron.clicked()
                onClicked: add.menu(chevron.mapToItem(null, 0, chevron.height + 6))
                contentItem: Text {
                    text: "\u25BE"
                    leftPadding: 6
                    font.pixelSize: 14
                    color: TolmarTokens.textSecondary
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                }
                ToolTip.visible: chevron.hovered
                ToolTip.delay: 500
                ToolTip.text: add.moreLabel
            }
        }
    }
}
