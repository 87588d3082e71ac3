import QtQuick
import QtQuick.Controls
import Harlix.Design

// A row's or a group's actions: its title, a meta line or hint, one tile per action (named by its
// label, danger in its description). A tap closes the sheet, then the action runs. Opens for each
// request of the host; also the pointer menu's list.
Dialog {
    id: sheet
    objectName: "actionSheet"
    // The ActionDialogHost whose requests it shows.
    required property var host
    property int requestId: -1
    property string note: ""
    // {key, label, icon, danger}
    property var actions: []

    modal: true
    anchors.centerIn: parent
    width: Math.min(400, parent ? parent.width - 24 : 400)
    padding: 8

    Connections {
        target: sheet.host
        function onSheetRequested(id: int, title: string, meta: string, hint: string, actions: var) {
            sheet.requestId = id
            sheet.title = title
            sheet.note = meta.length > 0 ? meta : hint
            sheet.actions = actions
            sheet.open()
        }
    }

    function choose(index: int) {
        const id = requestId
        requestId = -1
        close()
        if (id >= 0) host.answerSheet(id, index)
    }

    onRejected: choose(-1)

    background: Rectangle {
        color: TolmarTokens.surface
        radius: 16
    }
    header: Column {
        // Popups lie outside the window's mirrored tree.
        LayoutMirroring.enabled: Surfaces.rightToLeft
        LayoutMirroring.childrenInherit: true
        padding: 12
        spacing: 4
        Text {
            width: sheet.width - 24
            horizontalAlignment: Text.AlignHCenter
            text: sheet.title
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.Bold
            maximumLineCount: 2
            elide: Text.ElideRight
            wrapMode: Text.Wrap
            color: TolmarTokens.textPrimary
        }
        Text {
            objectName: "actionSheetNote"
            visible: sheet.note.length > 0
            width: sheet.width - 24
            horizontalAlignment: Text.AlignHCenter
            text: sheet.note
            textFormat: Text.PlainText
            font.pixelSize: 12
            wrapMode: Text.Wrap
            color: TolmarTokens.textSecondary
        }
    }
    Column {
        LayoutMirroring.enabled: Surfaces.rightToLeft
        LayoutMirroring.childrenInherit: true
        width: parent ? parent.width : 0
        Repeater {
            model: sheet.actions
            // qmllint disable unqualified
            // A flat button, not an item delegate: a delegate reads as a list item once the
            // accessibility bus comes up, whatever role it was given.
            delegate: Button {
                id: tile
                required property var modelData
                required property int index
                objectName: "action_" + modelData.key
                width: parent ? parent.width : 0
                flat: true
                text: modelData.label
                font.weight: Font.DemiBold
                palette.buttonText: modelData.danger ? TolmarTokens.dangerTone : TolmarTokens.textPrimary
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                Accessible.description: modelData.danger ? "danger" : ""
                Accessible.onPressAction: sheet.choose(tile.index)
                onClicked: sheet.choose(tile.index)
            }
        }
    }
}
