import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Tv
import Harlix.Vpn.Actions

// Every dialog of the connect screen's actions over one ScreenActions: the action sheet, the
// pointer menu, the picker, the prompts, the confirmation, the reorder sheet, the editor and QR
// sheets (opened over this layer) and Send to TV. Lay it over the whole form.
Item {
    id: layer
    objectName: "actionDialogsLayer"

    required property ScreenActions actions
    // False when the shell shows Send to TV itself (it listens to actions.sendToTvRequested).
    property bool sendToTvHere: true

    Binding {
        target: layer.actions
        property: "sheetItem"
        value: layer
    }

    ActionSheet {
        host: layer.actions.dialogs
    }
    PointerMenu {
        host: layer.actions.dialogs
    }
    GroupPicker {
        host: layer.actions.dialogs
    }
    NamePrompt {
        host: layer.actions.dialogs
    }
    ConfirmDialog {
        host: layer.actions.dialogs
    }
    ReorderSheet {
        host: layer.actions.dialogs
    }

    Connections {
        target: layer.actions
        function onSendToTvRequested(link: string) {
            if (!layer.sendToTvHere) return
            sendToTv.link = link
            sendToTv.open()
        }
    }

    Dialog {
        id: sendToTv
        objectName: "sendToTvDialog"
        property string link: ""
        modal: true
        anchors.centerIn: parent
        width: Math.min(480, layer.width - 24)
        height: Math.min(560, layer.height - 24)
        padding: 0
        background: Rectangle {
            color: TolmarTokens.surface
            radius: 16
        }
        contentItem: Loader {
            active: sendToTv.visible
            // qmllint disable unqualified
            sourceComponent: SendToTvScreen {
                initialUrl: sendToTv.link
            }
        }
    }
}
