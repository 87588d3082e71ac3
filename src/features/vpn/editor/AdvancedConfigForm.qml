import QtQuick
import Harlix.Design
import Harlix.Vpn.Editor

// The protocol form over its AdvancedConfigFormState: one delegate per row kind (pills, section
// header, field, switch, caption, note, kept-as-is card), body rows folding with their section;
// for WireGuard, DNS and OpenVPN the sub-form's own view under the kind pills; the form error
// last. A column that sizes itself to its content; the host scrolls it.
Column {
    id: form

    property AdvancedConfigFormState formState: null
    // The sub-forms' views by kind (the view of the model in `state.subForm`).
    property var subFormViews: ({
        "wireguard": "WireguardConfigForm.qml",
        "dns": "DnsConfigForm.qml",
        "openvpn": "OpenVpnConfigForm.qml"
    })
    // The keyboard's done key in a field: the host saves.
    signal done()

    readonly property var glyphs: ({ "server": "\u2630", "lock": "\u26BF", "swap": "\u21C4", "sliders": "\u2637" })

    spacing: 0

    Flow {
        id: rows
        objectName: "formRows"
        width: form.width

        Repeater {
            model: form.formState
            delegate: Item {
                id: cell
                required property int index
                required property string kind
                required property string name
                required property string section
                required property string label
                required property string hint
                required property string text
                required property string error
                required property bool number
                required property bool multiline
                required property bool mono
                required property bool paste
                required property int span
                required property var pills
                required property bool checked
                required property string summary
                required property bool open
                required property bool danger
                required property string icon
                required property var chips

                readonly property bool body: section !== "" && kind !== "section"
                // Side by side rows share their line, 8 apart; whole pixels so that they fit it.
                width: !parent ? 0 : span >= 10 ? parent.width : Math.floor(parent.width * span / 10)
                // A body row folds with its section: its height eases to nothing, then it is gone.
                property real reveal: !body || open ? 1 : 0
                Behavior on reveal {
                    enabled: Motion.d(Motion.media, 180) > 0
                    NumberAnimation { duration: Motion.d(Motion.media, 180); easing.type: Easing.OutCubic }
                }
                height: loader.item ? (loader.implicitHeight + gap) * reveal : 0
                readonly property real gap: kind === "section" ? 6 : body ? 10 : 12
                visible: reveal > 0
                clip: body

                Loader {
                    id: loader
                    objectName: "row_" + cell.name
                    x: cell.span < 10 && cell.x > 0 ? 4 : 0
                    width: cell.span < 10 ? cell.width - 4 : cell.width
                    sourceComponent: cell.kind === "field" ? fieldRow
                                   : cell.kind === "pills" ? pillsRow
                                   : cell.kind === "switch" ? switchRow
                                   : cell.kind === "section" ? sectionRow
                                   : cell.kind === "caption" ? captionRow
                                   : cell.kind === "note" ? noteRow
                                   : keptRow
                }

                // qmllint disable unqualified
                Component {
                    id: fieldRow
                    EditorField {
                        objectName: "field_" + cell.name
                        label: cell.label
                        hint: cell.hint
                        text: cell.text
                        error: cell.error
                        number: cell.number
                        multiline: cell.multiline
                        mono: cell.mono
                        paste: cell.paste
                        pasteLabel: form.formState ? form.formState.text("cfgPaste") : ""
                        onEdited: (value) => { if (form.formState) form.formState.setText(cell.name, value) }
                        onDone: form.done()
                    }
                }
                Component {
                    id: pillsRow
                    EditorPills {
                        objectName: "pills_" + cell.name
                        pills: cell.pills
                        onPicked: (value) => { if (form.formState) form.formState.pick(cell.name, value) }
                    }
                }
                Component {
                    id: switchRow
                    EditorSwitchRow {
                        objectName: "switch_" + cell.name
                        title: cell.label
                        subtitle: cell.hint
                        checked: cell.checked
                        onToggled: (on) => { if (form.formState) form.formState.setSwitch(cell.name, on) }
                    }
                }
                Component {
                    id: sectionRow
                    EditorSectionHeader {
                        objectName: "section_" + cell.name
                        title: cell.label
                        summary: cell.summary
                        description: cell.hint
                        glyph: form.glyphs[cell.icon] || ""
                        open: cell.open
                        danger: cell.danger
                        onToggled: if (form.formState) form.formState.toggleSection(cell.name)
                    }
                }
                Component {
                    id: captionRow
                    Text {
                        text: cell.label
                        textFormat: Text.PlainText
                        color: TolmarTokens.textSecondary
                        font.pixelSize: 11
                        font.weight: Font.Bold
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                Component {
                    id: noteRow
                    Row {
                        spacing: 6
                        Accessible.role: Accessible.StaticText
                        Accessible.name: cell.label
                        Text {
                            text: "\u24D8"
                            color: TolmarTokens.textSecondary
                            font.pixelSize: 13
                            Accessible.ignored: true
                        }
                        Text {
                            width: cell.width - 24
                            text: cell.label
                            textFormat: Text.PlainText
                            color: TolmarTokens.textSecondary
                            font.pixelSize: 11
                            wrapMode: Text.Wrap
                            Accessible.ignored: true
                        }
                    }
                }
                Component {
                    id: keptRow
                    Column {
                        objectName: "keptAsIs"
                        spacing: 6
                        Accessible.role: Accessible.Grouping
                        Accessible.name: cell.label
                        Accessible.description: cell.hint
                        Text {
                            text: "\u2610  " + cell.label
                            textFormat: Text.PlainText
                            color: TolmarTokens.textPrimary
                            font.pixelSize: 13
                            font.weight: Font.Bold
                            Accessible.ignored: true
                        }
                        Text {
                            width: cell.width
                            text: cell.hint
                            textFormat: Text.PlainText
                            color: TolmarTokens.textSecondary
                            font.pixelSize: 11
                            wrapMode: Text.Wrap
                            Accessible.ignored: true
                        }
                        Flow {
                            width: cell.width
                            spacing: 6
                            LayoutMirroring.enabled: false
                            LayoutMirroring.childrenInherit: true
                            Repeater {
                                model: cell.chips
                                delegate: Rectangle {
                                    required property string modelData
                                    radius: 8
                                    color: TolmarTokens.glassFill
                                    border.width: 1
                                    border.color: TolmarTokens.hairline
                                    width: chip.implicitWidth + 12
                                    height: chip.implicitHeight + 6
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: modelData
                                    Text {
                                        id: chip
                                        anchors.centerIn: parent
                                        text: parent.modelData
                                        textFormat: Text.PlainText
                                        color: TolmarTokens.textPrimary
                                        font.family: "monospace"
                                        font.pixelSize: 11
                                        Accessible.ignored: true
                                    }
                                }
                            }
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
    }

    Loader {
        id: subForm
        objectName: "subFormView"
        width: form.width
        active: form.formState !== null && form.formState.subForm !== null && form.subFormViews[form.formState.kind] !== undefined
        source: active ? form.subFormViews[form.formState.kind] : ""
    }
    Binding {
        when: subForm.item !== null
        target: subForm.item
        property: "formState"
        value: form.formState ? form.formState.subForm : null
    }

    Text {
        objectName: "formError"
        width: form.width
        visible: text !== ""
        topPadding: 10
        text: form.formState ? form.formState.formError : ""
        textFormat: Text.PlainText
        color: TolmarTokens.dangerTone
        font.pixelSize: 13
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
