import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Vpn.Editor

// The credentials sheet's body over its CredentialsFormState: the user and password fields, the
// eye that shows the password, Cancel and Save, and Clear when credentials are stored.
TolmarSheetCard {
    id: body
    objectName: "credentialsSheet"

    property CredentialsFormState form: null

    Text {
        width: parent.width
        topPadding: 4
        text: body.form ? body.form.titleText : ""
        color: TolmarTokens.textPrimary
        font.pixelSize: 18
        font.weight: Font.Bold
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    Text {
        width: parent.width
        topPadding: 6
        bottomPadding: 14
        text: body.form ? body.form.bodyText : ""
        color: TolmarTokens.textFaint
        font.pixelSize: 12
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    TextField {
        id: userField
        objectName: "userField"
        width: parent.width
        placeholderText: body.form ? body.form.userLabel : ""
        text: body.form ? body.form.user : ""
        LayoutMirroring.enabled: false
        horizontalAlignment: TextInput.AlignLeft
        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
        onTextEdited: if (body.form) body.form.user = text
        onAccepted: passwordField.forceActiveFocus()
        Accessible.role: Accessible.EditableText
        Accessible.name: body.form ? body.form.userLabel : ""
        Accessible.description: body.form ? body.form.userError : ""
    }
    Text {
        objectName: "userError"
        width: parent.width
        visible: text !== ""
        text: body.form ? body.form.userError : ""
        color: TolmarTokens.dangerTone
        font.pixelSize: 12
        wrapMode: Text.Wrap
        Accessible.ignored: true
    }
    Item { width: 1; height: 10 }

    // The field's own accessible node would hand its text to a screen reader (Qt reads the
    // text property, hidden or not), so the node is this box: role, name, error, never the text.
    Item {
        objectName: "passwordAccessible"
        width: parent.width
        height: passwordField.implicitHeight
        Accessible.role: Accessible.EditableText
        Accessible.passwordEdit: true
        Accessible.editable: true
        Accessible.focusable: true
        Accessible.focused: passwordField.activeFocus
        Accessible.name: body.form ? body.form.passLabel : ""
        Accessible.description: body.form ? body.form.passError : ""
        TextField {
            id: passwordField
            objectName: "passwordEdit"
            anchors.left: parent.left
            anchors.right: eye.left
            placeholderText: body.form ? body.form.passLabel : ""
            text: body.form ? body.form.password : ""
            echoMode: body.form && !body.form.obscure ? TextInput.Normal : TextInput.Password
            LayoutMirroring.enabled: false
            horizontalAlignment: TextInput.AlignLeft
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                              | Qt.ImhHiddenText
            onTextEdited: if (body.form) body.form.password = text
            // The keyboard's done key is Save.
            onAccepted: if (body.form) body.form.save()
            Accessible.ignored: true
        }
        ToolButton {
            id: eye
            objectName: "passwordEye"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            // The open eye while hidden, the crossed eye while shown.
            text: body.form && !body.form.obscure ? "\u25CE" : "\u25C9"
            onClicked: if (body.form) body.form.obscure = !body.form.obscure
            Accessible.name: body.form ? body.form.passLabel : ""
        }
    }
    Text {
        objectName: "passError"
        width: parent.width
        visible: text !== ""
        text: body.form ? body.form.passError : ""
        color: TolmarTokens.dangerTone
        font.pixelSize: 12
        wrapMode: Text.Wrap
        Accessible.ignored: true
    }
    Item { width: 1; height: 16 }

    Row {
        width: parent.width
        spacing: 12
        GlassButton {
            objectName: "cancelButton"
            width: (parent.width - parent.spacing) / 2
            compact: true
            text: body.form ? body.form.cancelText : ""
            onClicked: if (body.form) body.form.cancel()
        }
        GlassButton {
            objectName: "saveButton"
            width: (parent.width - parent.spacing) / 2
            compact: true
            primary: true
            text: body.form ? body.form.saveText : ""
            onClicked: if (body.form) body.form.save()
        }
    }
    AbstractButton {
        id: clearButton
        objectName: "clearButton"
        visible: body.form !== null && body.form.hasStored
        anchors.horizontalCenter: parent.horizontalCenter
        padding: 12
        text: body.form ? body.form.clearText : ""
        contentItem: Text {
            text: clearButton.text
            color: TolmarTokens.dangerTone
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        onClicked: if (body.form) body.form.clear()
        Accessible.role: Accessible.Button
        Accessible.name: text
    }
}
