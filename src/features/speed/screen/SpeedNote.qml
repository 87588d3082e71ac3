import QtQuick
import Harlix.Design
import Harlix.Speed

// The note before the first test: what a test costs in data, asked once.
Item {
    id: note
    objectName: "speedNote"
    property SpeedScreenState screenState
    visible: screenState !== null && screenState.noteOpen

    Accessible.role: Accessible.Dialog
    Accessible.name: screenState ? screenState.text("speedNoteTitle") : ""

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.5)
        MouseArea {
            anchors.fill: parent
            onClicked: note.screenState.noteOutside()
        }
    }
    GlassCard {
        anchors.centerIn: parent
        width: Math.min(420, note.width - 48)
        implicitHeight: body.implicitHeight + 48
        padding: 24
        Column {
            id: body
            width: parent.width
            spacing: 0
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "\u21C5"
                font.pixelSize: 34
                color: TolmarTokens.accentInk
            }
            Item { width: 1; height: 12 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: note.screenState ? note.screenState.text("speedNoteTitle") : ""
                font.pixelSize: 17
                font.bold: true
                color: TolmarTokens.textPrimary
            }
            Item { width: 1; height: 8 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                lineHeight: 1.5
                text: note.screenState ? note.screenState.text("speedNoteBody") : ""
                font.pixelSize: 14
                color: TolmarTokens.textSecondary
            }
            Item { width: 1; height: 16 }
            GlassButton {
                objectName: "speedNoteOk"
                width: parent.width
                primary: true
                text: note.screenState ? note.screenState.text("speedNoteOk") : ""
                onClicked: note.screenState.noteOk()
            }
            Item { width: 1; height: 8 }
            GlassButton {
                objectName: "speedNoteCancel"
                width: parent.width
                compact: true
                text: note.screenState ? note.screenState.text("speedCancel") : ""
                onClicked: note.screenState.noteCancel()
            }
        }
    }
}
