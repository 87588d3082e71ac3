import QtQuick
import QtQuick.Controls
import Harlix.Design

// One text field of a configuration form: its label above, the hint inside, the shown error
// under it and, with `paste`, a button that puts the clipboard's trimmed text in place of the
// field's. Links, numbers and keys read left to right under every language.
Column {
    id: field

    property string label
    property string hint
    property string text
    property string error
    property bool number: false
    property bool multiline: false
    property bool mono: false
    property bool paste: false
    property string pasteLabel
    // Each edit by the user, with the whole new text.
    signal edited(string text)
    // The keyboard's done key on a one-line field.
    signal done()

    readonly property Item input: field.multiline ? area : line
    readonly property real lineHeight: fontInfo.height

    spacing: 3
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    // The clipboard's text, trimmed, replaces the field's; an empty clipboard changes nothing.
    function pasteClipboard() {
        clipboardReader.text = ""
        clipboardReader.paste()
        const pasted = clipboardReader.text.trim()
        clipboardReader.text = ""
        if (pasted === "")
            return false
        field.edited(pasted)
        return true
    }

    // The face of the interface, for the fields that are not monospace.
    Text {
        id: defaultFace
        visible: false
    }
    FontMetrics {
        id: fontInfo
        font: line.font
    }
    // Reads the clipboard: a paste into an editor nobody sees.
    TextEdit {
        id: clipboardReader
        visible: false
        textFormat: TextEdit.PlainText
    }

    Text {
        width: parent.width
        visible: field.label !== ""
        text: field.label
        textFormat: Text.PlainText
        color: TolmarTokens.textSecondary
        font.pixelSize: 11
        font.weight: Font.DemiBold
        elide: Text.ElideRight
        Accessible.ignored: true
    }
    Item {
        width: parent.width
        height: field.input.height

        TextField {
            id: line
            objectName: "fieldLine"
            visible: !field.multiline
            anchors.left: parent.left
            anchors.right: pasteButton.visible ? pasteButton.left : parent.right
            text: field.text
            placeholderText: field.hint
            color: TolmarTokens.textPrimary
            font.family: field.mono ? "monospace" : defaultFace.font.family
            font.pixelSize: field.mono ? 13 : 14
            horizontalAlignment: TextInput.AlignLeft
            inputMethodHints: (field.number ? Qt.ImhDigitsOnly : Qt.ImhNone) | Qt.ImhNoPredictiveText
                              | Qt.ImhNoAutoUppercase
            selectByMouse: true
            onTextEdited: field.edited(text)
            onAccepted: field.done()
            Accessible.role: Accessible.EditableText
            Accessible.name: field.label
            Accessible.description: field.error
        }
        TextArea {
            id: area
            objectName: "fieldArea"
            visible: field.multiline
            anchors.left: parent.left
            anchors.right: pasteButton.visible ? pasteButton.left : parent.right
            // Two to four lines, whatever the text.
            height: Math.min(Math.max(contentHeight, 2 * field.lineHeight), 4 * field.lineHeight)
                    + topPadding + bottomPadding
            clip: true
            text: field.text
            placeholderText: field.hint
            color: TolmarTokens.textPrimary
            font.family: field.mono ? "monospace" : defaultFace.font.family
            font.pixelSize: field.mono ? 13 : 14
            horizontalAlignment: TextEdit.AlignLeft
            wrapMode: TextEdit.WrapAnywhere
            inputMethodHints: (field.number ? Qt.ImhDigitsOnly : Qt.ImhMultiLine) | Qt.ImhNoPredictiveText
                              | Qt.ImhNoAutoUppercase
            selectByMouse: true
            onTextChanged: if (activeFocus && text !== field.text) field.edited(text)
            Accessible.role: Accessible.EditableText
            Accessible.name: field.label
            Accessible.description: field.error
        }
        ToolButton {
            id: pasteButton
            objectName: "fieldPaste"
            visible: field.paste
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
            contentItem: Text {
                text: "\u2398"
                color: TolmarTokens.textSecondary
                font.pixelSize: 16
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: field.pasteClipboard()
            Accessible.role: Accessible.Button
            Accessible.name: field.pasteLabel
        }
    }
    Text {
        objectName: "fieldError"
        width: parent.width
        visible: field.error !== ""
        text: field.error
        textFormat: Text.PlainText
        color: TolmarTokens.dangerTone
        font.pixelSize: 11
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        Accessible.ignored: true
    }
}
