import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Shell
import Harlix.Vpn.Connect

// The desktop list's search field: an edit read by its hint, its text the list's search text.
// Escape goes to the list, which clears the text and gives the focus back to a row.
TextField {
    id: field

    required property DesktopList desk
    property shellChrome chrome: Shell.pointerChrome

    objectName: "desktopSearch"
    implicitHeight: chrome.controlHeight
    leftPadding: 9 + 22
    rightPadding: clear.visible ? clear.width + 8 : 4
    verticalAlignment: TextInput.AlignVCenter
    font.pixelSize: 13
    color: TolmarTokens.textPrimary
    placeholderText: field.desk.searchHint(field.width)
    placeholderTextColor: TolmarTokens.textFaint
    selectByMouse: true
    text: field.desk.list.searchText

    Accessible.role: Accessible.EditableText
    Accessible.name: field.placeholderText !== "" ? field.placeholderText : field.desk.t("shellSearch", field.desk.textsRevision)

    background: Rectangle {
        radius: 8
        color: TolmarTokens.dark ? Qt.rgba(0, 0, 0, 0.22) : Qt.rgba(0, 0, 0, 0.055)
        border.width: 1.5
        border.color: field.activeFocus ? Qt.rgba(TolmarTokens.accent.r, TolmarTokens.accent.g, TolmarTokens.accent.b, 0.9) : "transparent"
        Behavior on border.color { ColorAnimation { duration: 180 } }
        Text {
            x: 9
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2315"
            font.pixelSize: 16
            color: TolmarTokens.textFaint
            textFormat: Text.PlainText
            Accessible.ignored: true
        }
    }

    onTextEdited: field.desk.list.searchText = field.text
    onActiveFocusChanged: if (activeFocus) field.desk.list.focusSearch()
    Keys.onEscapePressed: event => {
        event.accepted = field.desk.pressKey(Qt.Key_Escape, event.modifiers, "")
    }

    AbstractButton {
        id: clear
        objectName: "searchClear"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        visible: field.text !== ""
        focusPolicy: Qt.NoFocus
        Accessible.role: Accessible.Button
        Accessible.name: field.desk.t("clear", field.desk.textsRevision)
        Accessible.onPressAction: field.desk.list.searchText = ""
        onClicked: field.desk.list.searchText = ""
        contentItem: Text {
            text: "\u2715"
            font.pixelSize: 12
            color: TolmarTokens.textFaint
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
        }
    }
}
