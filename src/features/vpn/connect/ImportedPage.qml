import QtQuick
import Harlix.Design
import Harlix.Vpn.Blocks
import Harlix.Vpn.Connect

// The top of the imported page above its rows: the toolbar with the "Ping test" control, or,
// without rows, the empty state with its mark, its note and the add button.
Column {
    id: page
    objectName: "importedPage"
    required property ConnectPortraitLooks looks
    required property ImportedRowsModel rows
    property var block: ({})
    // The selection bar lies over the toolbar: its control fades out and is neither pressed nor read.
    property bool barHere: false
    signal addTapped()
    signal pingTapped()
    signal cancelTapped()

    Connections {
        target: page.looks
        function onChanged() { page.block = page.looks.importedEmpty() }
    }
    Component.onCompleted: block = looks.importedEmpty()

    Item {
        objectName: "importedToolbar"
        visible: !page.rows.empty
        width: page.width
        height: visible ? 48 : 0
        UpdateButton {
            objectName: "importedPing"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            label: page.rows.pingText
            busy: page.rows.pingBusy
            opacity: page.barHere ? 0 : 1
            visible: opacity > 0
            enabled: !page.barHere
            Accessible.ignored: page.barHere
            Behavior on opacity {
                NumberAnimation {
                    duration: Motion.d(Motion.media, 180)
                    easing.type: page.barHere ? Easing.InCubic : Easing.OutCubic
                }
            }
            onTapped: page.pingTapped()
            onCancel: page.cancelTapped()
        }
    }

    Column {
        id: empty
        objectName: "importedEmpty"
        visible: page.rows.empty
        width: page.width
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
            text: page.block.text || ""
            textFormat: Text.PlainText
            color: TolmarTokens.textSecondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        GlassButton {
            objectName: "importedAdd"
            anchors.horizontalCenter: parent.horizontalCenter
            compact: true
            text: page.block.actionText || ""
            onClicked: page.addTapped()
        }
    }
}
