import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Tv

// The Send to TV page: the stored subscriptions as radio rows, the code field and Send. The
// state decides; this page only draws.
Item {
    id: screen
    objectName: "sendToTvScreen"

    property string initialUrl
    readonly property alias sendState: sendState

    SendToTvPanelState {
        id: sendState
        initialUrl: screen.initialUrl
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 48
        clip: true

        Column {
            id: column
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 12

            Label {
                objectName: "sendTvTitle"
                text: sendState.title
                font.pixelSize: 22
                font.bold: true
                color: TolmarTokens.textPrimary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Label {
                width: parent.width
                text: sendState.lead
                wrapMode: Text.Wrap
                color: TolmarTokens.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Label {
                objectName: "sendTvNoSubs"
                visible: sendState.emptyText !== ""
                width: parent.width
                text: sendState.emptyText
                wrapMode: Text.Wrap
                color: TolmarTokens.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Column {
                width: parent.width
                spacing: 8
                visible: sendState.emptyText === ""

                Label {
                    text: sendState.pickLabel
                    font.bold: true
                    color: TolmarTokens.textPrimary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                // qmllint disable unqualified
                Repeater {
                    model: sendState.rows
                    delegate: RadioButton {
                        id: row
                        required property var modelData
                        objectName: "sendTvRow"
                        width: column.width
                        checked: row.modelData.picked
                        onClicked: sendState.pick(row.modelData.url)
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: row.modelData.name
                        Accessible.description: row.modelData.meta
                        Accessible.onPressAction: row.clicked()
                        contentItem: Column {
                            leftPadding: row.indicator.width + row.spacing
                            Label {
                                width: row.width - row.indicator.width - row.spacing
                                text: row.modelData.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: TolmarTokens.textPrimary
                                Accessible.ignored: true
                            }
                            Label {
                                text: row.modelData.meta
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: TolmarTokens.textFaint
                                Accessible.ignored: true
                            }
                        }
                    }
                }
                // qmllint enable unqualified
                Row {
                    width: parent.width
                    spacing: 12
                    TextField {
                        id: field
                        objectName: "sendTvCode"
                        width: parent.width - send.width - 12
                        placeholderText: sendState.hint
                        horizontalAlignment: TextInput.AlignHCenter
                        font.pixelSize: 22
                        font.bold: true
                        font.letterSpacing: 6
                        inputMethodHints: Qt.ImhDigitsOnly
                        LayoutMirroring.enabled: false
                        text: sendState.field
                        onTextEdited: {
                            const kept = sendState.edit(text);
                            if (kept !== text) {
                                text = kept;
                            }
                            cursorPosition = text.length;
                        }
                        // A screen reader may set the text whole, without an edit: the page
                        // must see it too, or Send stays off.
                        onTextChanged: {
                            if (text !== sendState.field) {
                                const kept = sendState.edit(text);
                                if (kept !== text) {
                                    text = kept;
                                }
                            }
                        }
                        onAccepted: sendState.send()
                        Accessible.role: Accessible.EditableText
                        Accessible.name: sendState.hint
                    }
                    Button {
                        id: send
                        objectName: "sendTvSend"
                        text: sendState.sendText
                        highlighted: true
                        enabled: sendState.enabled
                        onClicked: sendState.send()
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        Accessible.onPressAction: send.clicked()
                    }
                }
            }
            Label {
                objectName: "sendTvError"
                visible: text !== ""
                width: parent.width
                text: sendState.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: TolmarTokens.dangerTone
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Label {
                objectName: "sendTvSent"
                visible: text !== ""
                width: parent.width
                text: sendState.sent === "" ? "" : "\u2714 " + sendState.sent
                wrapMode: Text.Wrap
                color: TolmarTokens.successTone
                Accessible.role: Accessible.StaticText
                Accessible.name: sendState.sent
            }
        }
    }
}
