import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Vpn.Editor

// The delegates reach the column and the repeater by id, which the linter does not follow into them.
// qmllint disable unqualified

// The OpenVPN sub-form over its OpenVpnConfigFormState: the problem box, the name, the
// credentials tile (opening the credentials sheet), the server summary and the read-only profile.
Column {
    id: root
    objectName: "openVpnConfigForm"

    property OpenVpnConfigFormState formState: null

    spacing: 12

    Repeater {
        id: entries
        model: root.formState
        delegate: Item {
            id: cell

            required property int index
            required property string kind
            required property string name
            required property string label
            required property string text
            required property string hint
            required property string error

            objectName: "ovpn_" + kind + "_" + name
            // The row above, for the summary card's heading over its first entry.
            readonly property Item above: index > 0 ? entries.itemAt(index - 1) : null
            width: root.width
            height: cell.kind === "problem" ? problem.implicitHeight
                  : cell.kind === "field" ? nameBox.implicitHeight
                  : cell.kind === "creds" ? tile.implicitHeight
                  : cell.kind === "summary" ? summaryLine.implicitHeight
                  : raw.implicitHeight

            Rectangle {
                id: problem
                objectName: cell.kind === "problem" ? "ovpnProblem" : ""
                visible: cell.kind === "problem"
                width: parent.width
                implicitHeight: problemText.implicitHeight + 20
                radius: 12
                color: Qt.rgba(TolmarTokens.dangerTone.r, TolmarTokens.dangerTone.g, TolmarTokens.dangerTone.b, 0.10)
                border.color: Qt.rgba(TolmarTokens.dangerTone.r, TolmarTokens.dangerTone.g,
                                      TolmarTokens.dangerTone.b, 0.30)
                Column {
                    id: problemText
                    x: 12
                    y: 10
                    width: parent.width - 24
                    spacing: 4
                    Text {
                        width: parent.width
                        text: "\u26A0 " + cell.label
                        textFormat: Text.PlainText
                        color: TolmarTokens.dangerTone
                        font.pixelSize: 13
                        font.weight: Font.Bold
                        wrapMode: Text.Wrap
                    }
                    Text {
                        objectName: cell.kind === "problem" ? "ovpnProblemText" : ""
                        width: parent.width
                        visible: text !== ""
                        text: cell.text
                        textFormat: Text.PlainText
                        color: TolmarTokens.dangerTone
                        font.family: "monospace"
                        font.pixelSize: 11
                        LayoutMirroring.enabled: false
                        horizontalAlignment: Text.AlignLeft
                        wrapMode: Text.Wrap
                    }
                }
            }

            Column {
                id: nameBox
                visible: cell.kind === "field"
                width: parent.width
                spacing: 4
                Text {
                    text: cell.label
                    textFormat: Text.PlainText
                    color: TolmarTokens.textSecondary
                    font.pixelSize: 12
                    Accessible.ignored: true
                }
                TextField {
                    objectName: cell.kind === "field" ? "field_" + cell.name : ""
                    width: parent.width
                    text: cell.text
                    onTextEdited: if (root.formState) root.formState.setName(text)
                    Accessible.role: Accessible.EditableText
                    Accessible.name: cell.label
                    Accessible.description: cell.error
                }
            }

            AbstractButton {
                id: tile
                objectName: cell.kind === "creds" ? "ovpnCredsTile" : ""
                visible: cell.kind === "creds"
                width: parent.width
                padding: 12
                text: cell.label
                onClicked: if (root.formState) root.formState.openCreds(tile)
                background: Rectangle {
                    radius: 12
                    color: TolmarTokens.glassFill
                    border.color: TolmarTokens.hairline
                }
                contentItem: Row {
                    spacing: 10
                    Text {
                        text: "\u26BF"
                        color: TolmarTokens.accent
                        font.pixelSize: 16
                    }
                    Column {
                        width: tile.availableWidth - 60
                        Text {
                            text: cell.label
                            textFormat: Text.PlainText
                            color: TolmarTokens.textPrimary
                            font.pixelSize: 13
                            font.weight: Font.Bold
                        }
                        Text {
                            objectName: cell.kind === "creds" ? "ovpnCredsLine" : ""
                            width: parent.width
                            text: cell.text
                            textFormat: Text.PlainText
                            color: TolmarTokens.textSecondary
                            font.pixelSize: 12
                            wrapMode: Text.Wrap
                            Behavior on text {
                                SequentialAnimation {
                                    NumberAnimation {
                                        target: tile
                                        property: "opacity"
                                        to: 0.6
                                        duration: Motion.d(Motion.media, 90)
                                    }
                                    PropertyAction {}
                                    NumberAnimation {
                                        target: tile
                                        property: "opacity"
                                        to: 1
                                        duration: Motion.d(Motion.media, 90)
                                    }
                                }
                            }
                        }
                    }
                    Text {
                        text: "\u203A"
                        color: TolmarTokens.textSecondary
                        font.pixelSize: 18
                    }
                }
                Accessible.role: Accessible.Button
                Accessible.name: cell.label
                Accessible.description: cell.text
            }

            Column {
                id: summaryLine
                visible: cell.kind === "summary"
                width: parent.width
                spacing: 6
                // The card's heading stands above its first entry.
                Text {
                    visible: !cell.above || !cell.above.objectName.startsWith("ovpn_summary_")
                    text: "\u26BF " + cell.label
                    textFormat: Text.PlainText
                    color: TolmarTokens.textSecondary
                    font.pixelSize: 12
                    font.weight: Font.Bold
                }
                Row {
                    objectName: cell.kind === "summary" ? "ovpnSummary_" + cell.name : ""
                    LayoutMirroring.enabled: false
                    spacing: 8
                    Text {
                        width: 92
                        text: cell.name
                        textFormat: Text.PlainText
                        color: TolmarTokens.textFaint
                        font.family: "monospace"
                        font.pixelSize: 12
                    }
                    Text {
                        width: summaryLine.width - 100
                        text: cell.text
                        textFormat: Text.PlainText
                        color: TolmarTokens.textPrimary
                        font.family: "monospace"
                        font.pixelSize: 12
                        wrapMode: Text.WrapAnywhere
                    }
                }
            }

            Column {
                id: raw
                visible: cell.kind === "raw"
                width: parent.width
                spacing: 6
                Text {
                    text: cell.label
                    textFormat: Text.PlainText
                    color: TolmarTokens.textSecondary
                    font.pixelSize: 11
                    font.weight: Font.Bold
                }
                Rectangle {
                    width: parent.width
                    height: Math.min(190, profileText.implicitHeight + 16)
                    radius: 10
                    color: "transparent"
                    border.color: TolmarTokens.hairline
                    ScrollView {
                        anchors.fill: parent
                        anchors.margins: 8
                        clip: true
                        TextArea {
                            id: profileText
                            objectName: cell.kind === "raw" ? "ovpnProfileText" : ""
                            readOnly: true
                            selectByMouse: true
                            text: cell.text
                            textFormat: TextEdit.PlainText
                            font.family: "monospace"
                            font.pixelSize: 11
                            LayoutMirroring.enabled: false
                            horizontalAlignment: TextEdit.AlignLeft
                            background: null
                            padding: 0
                        }
                    }
                }
                Text {
                    width: parent.width
                    text: cell.hint
                    textFormat: Text.PlainText
                    color: TolmarTokens.textFaint
                    font.pixelSize: 11
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
