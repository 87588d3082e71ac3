import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Settings
// qmllint disable unqualified deferred-property-id

// The settings' dialogs (custom DNS, DNS-tunnel resolvers, MTU, restore): title, help, one text
// field, the refusal's reason under it and the dialog's buttons. The model decides what a button
// does and when the dialog closes.
Popup {
    id: dialog

    required property SettingsScreenModel screenModel
    readonly property var spec: screenModel.dialog

    objectName: "settingsDialog"
    parent: Overlay.overlay
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 400, 420)
    padding: 20
    onOpened: {
        field.text = spec ? spec.text : ""
        field.forceActiveFocus()
    }
    onClosed: if (screenModel.dialog) screenModel.close()

    background: Rectangle {
        radius: 18
        color: TolmarTokens.surface
        border.width: 1
        border.color: TolmarTokens.hairline
    }

    contentItem: Column {
        // Popups lie outside the window's mirrored tree.
        LayoutMirroring.enabled: Surfaces.rightToLeft
        LayoutMirroring.childrenInherit: true
        spacing: 10

        Text {
            objectName: "settingsDialogTitle"
            width: parent.width
            text: dialog.spec ? dialog.spec.title : ""
            textFormat: Text.PlainText
            font.pixelSize: 17
            font.bold: true
            color: TolmarTokens.textPrimary
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            width: parent.width
            text: dialog.spec ? dialog.spec.help : ""
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: TolmarTokens.textSecondary
            wrapMode: Text.Wrap
        }
        ScrollView {
            width: parent.width
            height: dialog.spec && dialog.spec.multiline ? 140 : field.implicitHeight
            TextArea {
                id: field
                objectName: "settingsDialogField"
                placeholderText: dialog.spec ? dialog.spec.placeholder : ""
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.WrapAnywhere
                font.pixelSize: 13
                color: TolmarTokens.textPrimary
                LayoutMirroring.enabled: false
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                Accessible.role: Accessible.EditableText
                Accessible.name: dialog.spec ? dialog.spec.title : ""
                Accessible.description: dialog.spec ? dialog.spec.error : ""
                onTextChanged: if (dialog.spec && text !== dialog.spec.text) dialog.screenModel.type(text)
                Keys.onReturnPressed: event => {
                    if (dialog.spec && dialog.spec.multiline) event.accepted = false
                    else dialog.screenModel.press("save")
                }
            }
        }
        Text {
            objectName: "settingsDialogError"
            width: parent.width
            visible: text.length > 0
            text: dialog.spec ? dialog.spec.error : ""
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: TolmarTokens.dangerTone
            wrapMode: Text.Wrap
            maximumLineCount: 3
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            Repeater {
                model: dialog.spec ? dialog.spec.buttons : []
                delegate: Button {
                    required property var modelData
                    objectName: "settingsDialogButton_" + modelData.key
                    text: modelData.label
                    Accessible.name: modelData.label
                    Accessible.onPressAction: dialog.screenModel.press(modelData.key)
                    onClicked: dialog.screenModel.press(modelData.key)
                }
            }
        }
    }
}
