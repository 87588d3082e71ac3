import QtQuick
import QtQuick.Controls
import Harlix.Design

// The delegates reach the Flow and their row by id, which the linter does not follow into them.
// qmllint disable unqualified

// A sub-form model's rows line by line: rows of one line sit side by side by their shares, the
// body of a closed section is hidden. Every value, flag and message comes from the model; edits
// go back to it by row name.
Flow {
    id: rows

    property var form: null
    // The banner's chip was tapped.
    signal bannerAction()

    spacing: 10

    Repeater {
        model: rows.form
        delegate: Item {
            id: cell

            required property int index
            required property string kind
            required property string name
            required property string label
            required property string hint
            required property string text
            required property string error
            required property bool number
            required property bool mono
            required property bool paste
            required property real share
            required property var pills
            required property string summary
            required property bool open
            required property bool danger
            required property string action

            objectName: "row_" + name
            visible: open
            width: Math.floor(cell.share * (rows.width + rows.spacing) - rows.spacing)
            height: loader.item ? loader.implicitHeight : 0

            // Only the row's own kind is made: a field's controls for every row made a form of
            // twenty rows take several frames to appear.
            Loader {
                id: loader
                width: parent.width
                asynchronous: true
                sourceComponent: cell.kind === "field" ? fieldRow
                               : cell.kind === "section" ? sectionRow
                               : cell.kind === "pills" ? pillsRow
                               : cell.kind === "banner" || cell.kind === "warning" ? bannerBox
                               : textRow
            }

            Component {
                id: fieldRow
                Column {
                    id: fieldBox
                    spacing: 4
                    Text {
                        text: cell.label
                        textFormat: Text.PlainText
                        color: TolmarTokens.textSecondary
                        font.pixelSize: 12
                        Accessible.ignored: true
                    }
                    Item {
                        width: parent.width
                        height: field.implicitHeight
                        TextField {
                            id: field
                            objectName: cell.kind === "field" ? "field_" + cell.name : ""
                            anchors.left: parent.left
                            anchors.right: pasteButton.visible ? pasteButton.left : parent.right
                            text: cell.text
                            // Qt hands a field's placeholder to a screen reader as its description,
                            // so the placeholder is the error, drawn clear; the hint is drawn below.
                            placeholderText: cell.error
                            placeholderTextColor: "transparent"
                            // Addresses, keys and numbers read left to right in every language.
                            LayoutMirroring.enabled: false
                            horizontalAlignment: TextInput.AlignLeft
                            inputMethodHints: (cell.number ? Qt.ImhFormattedNumbersOnly : Qt.ImhNone)
                                              | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                            onTextEdited: if (rows.form) rows.form.setText(cell.name, text)
                            // A row keeps its kind of field for as long as its delegate lives.
                            Component.onCompleted: if (cell.mono) font.family = "monospace"
                            Accessible.role: Accessible.EditableText
                            Accessible.name: cell.label
                            Accessible.description: cell.error
                            Text {
                                x: field.leftPadding
                                width: field.width - field.leftPadding - field.rightPadding
                                anchors.verticalCenter: parent.verticalCenter
                                visible: field.text === "" && !field.activeFocus
                                text: cell.hint
                                textFormat: Text.PlainText
                                font: field.font
                                color: TolmarTokens.textFaint
                                elide: Text.ElideRight
                                Accessible.ignored: true
                            }
                        }
                        ToolButton {
                            id: pasteButton
                            objectName: cell.kind === "field" ? "paste_" + cell.name : ""
                            visible: cell.paste
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: "\u2398"
                            onClicked: if (rows.form) rows.form.pasteFromClipboard(cell.name)
                            Accessible.role: Accessible.Button
                            Accessible.name: cell.action
                        }
                    }
                    Text {
                        objectName: cell.kind === "field" ? "error_" + cell.name : ""
                        width: parent.width
                        visible: text !== ""
                        text: cell.error
                        textFormat: Text.PlainText
                        color: TolmarTokens.dangerTone
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        Accessible.ignored: true
                    }
                }
            }

            Component {
                id: sectionRow
                AbstractButton {
                    id: header
                    objectName: cell.kind === "section" ? "section_" + cell.name : ""
                    padding: 8
                    text: cell.label
                    onClicked: if (rows.form) rows.form.toggleSection(cell.name)
                    // The summary's width follows the title's and the chevron's.
                    // qmllint disable deferred-property-id
                    contentItem: Row {
                        spacing: 8
                        Text {
                            id: title
                            text: cell.label
                            textFormat: Text.PlainText
                            color: cell.danger ? TolmarTokens.dangerTone : TolmarTokens.textPrimary
                            font.pixelSize: 13
                            font.weight: Font.Bold
                        }
                        Text {
                            width: header.availableWidth - title.width - chevron.width - 16
                            opacity: cell.open ? 0 : 1
                            text: cell.summary
                            textFormat: Text.PlainText
                            color: TolmarTokens.textFaint
                            font.pixelSize: 11
                            horizontalAlignment: Text.AlignRight
                            LayoutMirroring.enabled: false
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Text {
                            id: chevron
                            text: "\u25BE"
                            rotation: cell.open ? 180 : 0
                            color: TolmarTokens.textSecondary
                            font.pixelSize: 18
                        }
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: cell.label
                    Accessible.description: cell.summary !== "" ? cell.summary + ", " + cell.hint : cell.hint
                }
            }

            Component {
                id: pillsRow
                Flow {
                    id: pillRow
                    spacing: 6
                    Repeater {
                        model: cell.kind === "pills" ? cell.pills : []
                        // A radio button for what a screen reader tells; the model decides the selection.
                        delegate: RadioButton {
                            id: pill
                            required property var modelData
                            objectName: "pill_" + cell.name + "_" + modelData.value
                            padding: 8
                            leftPadding: 14
                            rightPadding: 14
                            checkable: false
                            autoExclusive: false
                            indicator: null
                            checked: modelData.selected
                            text: modelData.label
                            onClicked: if (rows.form) rows.form.pick(cell.name, pill.modelData.value)
                            background: Rectangle {
                                radius: 12
                                color: pill.checked ? Qt.rgba(TolmarTokens.accent.r, TolmarTokens.accent.g,
                                                              TolmarTokens.accent.b, 0.22)
                                                    : TolmarTokens.glassFill
                                border.color: pill.checked ? TolmarTokens.accent : TolmarTokens.hairline
                            }
                            contentItem: Text {
                                text: pill.text
                                textFormat: Text.PlainText
                                color: TolmarTokens.textPrimary
                                font.pixelSize: 12
                                font.weight: pill.checked ? Font.Bold : Font.DemiBold
                            }
                            Accessible.name: pill.text
                            Accessible.checkable: true
                            Accessible.checked: pill.checked
                        }
                    }
                }
            }

            Component {
                id: bannerBox
                Rectangle {
                    id: banner
                    // The DNS-only warning is amber; the intro takes the accent.
                    readonly property color tone: cell.kind === "warning"
                                                  ? (TolmarTokens.dark ? "#FBBF24" : "#854D0E") : TolmarTokens.accent
                    implicitHeight: bannerRow.implicitHeight + 20
                    radius: 12
                    color: Qt.rgba(tone.r, tone.g, tone.b, 0.10)
                    border.color: Qt.rgba(tone.r, tone.g, tone.b, cell.kind === "warning" ? 0.30 : 0.22)
                    Row {
                        id: bannerRow
                        x: 12
                        y: 10
                        width: parent.width - 24
                        spacing: 10
                        Text {
                            id: bannerIcon
                            text: cell.kind === "warning" ? "\u25CE" : "\u26BF"
                            color: banner.tone
                            font.pixelSize: 15
                            Accessible.ignored: true
                        }
                        Column {
                            width: parent.width - bannerIcon.width - chip.width - 20
                            spacing: 2
                            Text {
                                width: parent.width
                                visible: text !== ""
                                text: cell.label
                                textFormat: Text.PlainText
                                color: banner.tone
                                font.pixelSize: 13
                                font.weight: Font.Bold
                                wrapMode: Text.Wrap
                            }
                            Text {
                                width: parent.width
                                text: cell.hint
                                textFormat: Text.PlainText
                                color: TolmarTokens.textSecondary
                                font.pixelSize: 12
                                lineHeight: 1.35
                                wrapMode: Text.Wrap
                            }
                        }
                        AbstractButton {
                            id: chip
                            objectName: cell.kind === "banner" ? "chip_" + cell.name : ""
                            visible: cell.action !== ""
                            width: visible ? implicitWidth : 0
                            padding: 6
                            text: cell.action
                            onClicked: rows.bannerAction()
                            background: Rectangle {
                                radius: 7
                                color: Qt.rgba(TolmarTokens.accent.r, TolmarTokens.accent.g, TolmarTokens.accent.b, 0.20)
                            }
                            contentItem: Text {
                                text: chip.text
                                textFormat: Text.PlainText
                                color: TolmarTokens.accent
                                font.pixelSize: 11
                                font.weight: Font.Bold
                            }
                            Accessible.role: Accessible.Button
                            Accessible.name: chip.text
                        }
                    }
                }
            }

            Component {
                id: textRow
                Text {
                    id: plainText
                    text: cell.kind === "caption" ? cell.label : cell.hint
                    textFormat: Text.PlainText
                    color: cell.kind === "caption" ? TolmarTokens.textSecondary : TolmarTokens.textFaint
                    font.pixelSize: 11
                    font.weight: cell.kind === "caption" ? Font.Bold : Font.Normal
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
