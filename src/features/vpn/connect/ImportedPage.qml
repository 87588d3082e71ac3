import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Vpn.Connect

// The imported page's empty state: a bookmark mark, the note and the add button.
Column {
    id: empty
    objectName: "importedEmpty"
    required property ConnectPortraitLooks looks
    property var block: ({})
    signal addTapped()

    Connections {
        target: empty.looks
        function onChanged() { empty.block = empty.looks.importedEmpty() }
    }
    Component.onCompleted: block = looks.importedEmpty()

    spacing: 12
    topPadding: 48

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "\uD83D\uDD16"
        font.pixelSize: 28
        color: TolmarTokens.textFaint
        Accessible.ignored: true
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, empty.width - 48)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: empty.block.text || ""
        textFormat: Text.PlainText
        color: TolmarTokens.textSecondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Button {
        id: add
        objectName: "importedAdd"
        anchors.horizontalCenter: parent.horizontalCenter
        text: empty.block.actionText || ""
        contentItem: Text {
            text: add.text
            textFormat: Text.PlainText
            color: TolmarTokens.textPrimary
            horizontalAlignment: Text.AlignHCenter
        }
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: empty.addTapped()
        onClicked: empty.addTapped()
    }
}
