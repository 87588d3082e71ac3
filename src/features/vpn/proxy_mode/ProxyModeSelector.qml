import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Vpn.ProxyMode

// The connection-mode card: the heading, the two choices and, while proxy mode runs, the local
// proxy's address with its note. The host sets the model's locale and stored mode and hands
// modePicked to changeConnectionMode.
Column {
    id: selector
    objectName: "proxyModeSelector"

    property ProxyModeSelectorModel model: ProxyModeSelectorModel {}
    // Shows the copied toast; the host may hand in its own.
    signal toast(string text)

    spacing: 8
    LayoutMirroring.enabled: model.rightToLeft
    LayoutMirroring.childrenInherit: true
    Accessible.role: Accessible.Grouping
    Accessible.name: model.title

    Connections {
        target: selector.model
        function onCopiedToast(text) { selector.toast(text) }
    }

    Text {
        objectName: "proxyModeTitle"
        width: parent.width
        text: selector.model.title
        textFormat: Text.PlainText
        color: TolmarTokens.textSecondary
        font.pixelSize: 14
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignLeft
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    GlassCard {
        width: parent.width
        height: choices.implicitHeight + 12
        padding: 6

        Column {
            id: choices
            width: parent.width
            spacing: 4

            Repeater {
                model: selector.model.options
                // The delegates reach the card only through this signal.
                onItemAdded: (index, item) => item.picked.connect(selector.model.pick)
                delegate: AbstractButton {
                    id: option
                    required property var modelData
                    objectName: "modeOption_" + modelData.mode
                    signal picked(string mode)
                    width: parent ? parent.width : 0
                    checkable: false
                    checked: modelData.selected
                    padding: 12
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: modelData.title
                    Accessible.description: modelData.subtitle
                    Accessible.checkable: true
                    Accessible.checked: modelData.selected
                    onClicked: picked(modelData.mode)

                    background: Rectangle {
                        radius: 12
                        color: option.hovered && !option.checked ? TolmarTokens.selectedFill : "transparent"
                        border.width: option.visualFocus ? 2 : 0
                        border.color: TolmarTokens.accent2
                    }
                    contentItem: Row {
                        spacing: 12
                        Text {
                            width: 22
                            anchors.verticalCenter: parent.verticalCenter
                            text: option.modelData.icon === "shield" ? "\u26E8" : "\u{1F310}"
                            textFormat: Text.PlainText
                            font.pixelSize: 20
                            color: option.checked ? TolmarTokens.accent : TolmarTokens.textFaint
                            Accessible.ignored: true
                        }
                        Column {
                            width: option.availableWidth - 22 * 2 - 24
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                width: parent.width
                                text: option.modelData.title
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                font.weight: Font.Bold
                                color: option.checked ? TolmarTokens.textPrimary : TolmarTokens.textSecondary
                                wrapMode: Text.Wrap
                                horizontalAlignment: Text.AlignLeft
                                Accessible.ignored: true
                            }
                            Text {
                                width: parent.width
                                text: option.modelData.subtitle
                                textFormat: Text.PlainText
                                font.pixelSize: 12  // 12.5 in the design; Qt takes whole pixels
                                color: TolmarTokens.textSecondary
                                wrapMode: Text.Wrap
                                horizontalAlignment: Text.AlignLeft
                                Accessible.ignored: true
                            }
                        }
                        Item {
                            width: 22
                            height: 22
                            anchors.verticalCenter: parent.verticalCenter
                            Accessible.ignored: true
                            Rectangle {
                                anchors.fill: parent
                                radius: 11
                                color: "transparent"
                                border.width: 2
                                border.color: TolmarTokens.textFaint
                                opacity: option.checked ? 0 : 1
                                Behavior on opacity { NumberAnimation { duration: Motion.d(Motion.media, 180) } }
                            }
                            Rectangle {
                                anchors.fill: parent
                                radius: 11
                                color: TolmarTokens.accent
                                opacity: option.checked ? 1 : 0
                                Behavior on opacity { NumberAnimation { duration: Motion.d(Motion.media, 180) } }
                            }
                        }
                    }
                }
            }

            Item {
                id: addressSection
                width: parent.width
                clip: true
                height: addressRow.visible ? addressRow.implicitHeight : 0
                Behavior on height {
                    NumberAnimation { duration: Motion.d(Motion.media, 340); easing.type: Easing.OutCubic }
                }

                Column {
                    id: addressRow
                    objectName: "proxyAddressRow"
                    visible: selector.model.address !== undefined && selector.model.address !== null
                    readonly property var row: visible ? selector.model.address : ({})
                    width: parent.width
                    leftPadding: 12
                    rightPadding: 8
                    topPadding: 8
                    bottomPadding: 8
                    spacing: 8

                    Rectangle {
                        width: addressRow.width - 20
                        height: 1
                        color: TolmarTokens.textFaint
                        opacity: 0.12
                    }
                    Row {
                        width: addressRow.width - 20
                        spacing: 8
                        Text {
                            objectName: "proxyAddressLabel"
                            width: parent.width - addressText.width - copyButton.width - 16
                            anchors.verticalCenter: parent.verticalCenter
                            text: addressRow.row.label || ""
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            color: TolmarTokens.textSecondary
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            horizontalAlignment: Text.AlignLeft
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        TextEdit {
                            id: addressText
                            objectName: "proxyAddressText"
                            anchors.verticalCenter: parent.verticalCenter
                            readOnly: true
                            selectByMouse: true
                            text: addressRow.row.text || ""
                            textFormat: TextEdit.PlainText
                            font.pixelSize: 14
                            font.weight: Font.Bold
                            color: TolmarTokens.textPrimary
                            // An address reads left to right in every language.
                            LayoutMirroring.enabled: false
                            horizontalAlignment: TextEdit.AlignLeft
                            Accessible.role: Accessible.EditableText
                            Accessible.name: text
                        }
                        ToolButton {
                            id: copyButton
                            objectName: "proxyAddressCopy"
                            anchors.verticalCenter: parent.verticalCenter
                            text: "\u29C9"
                            font.pixelSize: 18
                            palette.buttonText: TolmarTokens.accent
                            ToolTip.visible: hovered
                            ToolTip.text: addressRow.row.copy || ""
                            Accessible.role: Accessible.Button
                            Accessible.name: addressRow.row.copy || ""
                            onClicked: selector.model.copyAddress()
                        }
                    }
                    Text {
                        objectName: "proxyAddressNote"
                        width: addressRow.width - 20
                        text: addressRow.row.note || ""
                        textFormat: Text.PlainText
                        font.pixelSize: 12  // 12.5 in the design; Qt takes whole pixels
                        lineHeight: 1.4
                        wrapMode: Text.Wrap
                        color: addressRow.row.tone === "successTone" ? TolmarTokens.successTone
                                                                      : TolmarTokens.warningTone
                        horizontalAlignment: Text.AlignLeft
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }
    }
}
