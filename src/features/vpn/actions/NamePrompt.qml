import QtQuick
import QtQuick.Controls
import Harlix.Design

// The name prompt, also the link sheet: a title, one field (left to right, for links in
// several lines), Save and Cancel. A name the host refuses keeps the prompt open; Cancel and a
// dismissal answer nothing. Opens for each request of the host.
Dialog {
    id: prompt
    objectName: "namePrompt"
    // The ActionDialogHost whose requests it shows.
    required property var host
    property int requestId: -1
    property string label: ""
    property bool multiline: false
    property string language: Qt.uiLanguage.length > 0 ? Qt.uiLanguage : Qt.locale().name

    modal: true
    anchors.centerIn: parent
    width: Math.min(400, parent ? parent.width - 24 : 400)
    padding: 16

    Connections {
        target: prompt.host
        function onPromptRequested(id: int, title: string, initial: string, label: string, multiline: bool) {
            prompt.requestId = id
            prompt.title = title
            prompt.label = label
            prompt.multiline = multiline
            field.text = initial
            field.selectAll()
            prompt.open()
            field.forceActiveFocus()
        }
        function onClosed(id: int) {
            if (id === prompt.requestId) {
                prompt.requestId = -1
                prompt.close()
            }
        }
    }

    function save() {
        if (requestId >= 0) host.answerPrompt(requestId, field.text)
    }
    function cancel() {
        const id = requestId
        requestId = -1
        close()
        if (id >= 0) host.answerPrompt(id, undefined)
    }

    onRejected: cancel()

    background: Rectangle {
        color: TolmarTokens.surface
        radius: 16
    }
    header: Text {
        // Popups lie outside the window's mirrored tree.
        LayoutMirroring.enabled: Surfaces.rightToLeft
        LayoutMirroring.childrenInherit: true
        padding: 16
        bottomPadding: 4
        text: prompt.title
        textFormat: Text.PlainText
        font.pixelSize: 16
        font.weight: Font.DemiBold
        color: TolmarTokens.textPrimary
    }
    TextArea {
        id: field
        objectName: "namePromptField"
        width: parent ? parent.width : 0
        placeholderText: prompt.label
        font.pixelSize: prompt.multiline ? 12 : 14
        wrapMode: prompt.multiline ? TextEdit.WrapAnywhere : TextEdit.NoWrap
        // Links read left to right in every language.
        LayoutMirroring.enabled: !prompt.multiline && prompt.mirrored
        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        Accessible.name: prompt.label
        Keys.onReturnPressed: (event) => {
            if (prompt.multiline) event.accepted = false
            else prompt.save()
        }
    }
    footer: Row {
        LayoutMirroring.enabled: Surfaces.rightToLeft
        LayoutMirroring.childrenInherit: true
        layoutDirection: Qt.RightToLeft
        padding: 8
        spacing: 8
        Button {
            objectName: "namePromptSave"
            flat: true
            text: Surfaces.tr("save", prompt.language)
            Accessible.name: text
            Accessible.onPressAction: prompt.save()
            onClicked: prompt.save()
        }
        Button {
            objectName: "namePromptCancel"
            flat: true
            text: Surfaces.tr("cancel", prompt.language)
            Accessible.name: text
            Accessible.onPressAction: prompt.cancel()
            onClicked: prompt.cancel()
        }
    }
}
