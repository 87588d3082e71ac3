import QtQuick
import QtQuick.Controls
import Harlix.Design

// The naming prompt after a single configuration was added: its proposed name, all selected.
// Save answers the field's text; Cancel, Escape and a press outside answer nothing. It destroys
// itself once it has closed.
Popup {
    id: prompt
    objectName: "addNamePrompt"

    required property string initial
    required property string title
    required property string okText
    required property string cancelText
    signal answered(string text)

    function save() {
        prompt.answered(field.text)
        prompt.close()
    }

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 20
    width: parent ? Math.min(420, parent.width - 48) : 420
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 3) : 0

    background: GlassCard {
        radius: 18
    }

    // The field's id is read above; its creation need not be deferred.
    // qmllint disable deferred-property-id
    contentItem: Column {
        spacing: 14
        // Popups lie outside the window's mirrored tree.
        LayoutMirroring.enabled: Surfaces.rightToLeft
        LayoutMirroring.childrenInherit: true
        Accessible.role: Accessible.Dialog
        Accessible.name: prompt.title

        Text {
            width: parent.width
            text: prompt.title
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 17
            color: TolmarTokens.textPrimary
            wrapMode: Text.Wrap
        }
        TextField {
            id: field
            objectName: "addNameField"
            width: parent.width
            text: prompt.initial
            focus: true
            Accessible.role: Accessible.EditableText
            Accessible.name: prompt.title
            Component.onCompleted: selectAll()
            onAccepted: prompt.save()
        }
        Row {
            spacing: 8
            layoutDirection: Qt.RightToLeft
            width: parent.width
            GlassButton {
                objectName: "addNameSave"
                primary: true
                compact: true
                text: prompt.okText
                onClicked: prompt.save()
            }
            GlassButton {
                objectName: "addNameCancel"
                compact: true
                text: prompt.cancelText
                onClicked: prompt.close()
            }
        }
    }
    // qmllint enable deferred-property-id

    onClosed: prompt.destroy()
}
