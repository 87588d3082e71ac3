import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Vpn.Editor
import Harlix.Vpn.Add

// The add sheet's body in either face: the bottom sheet's paste view or the desktop dialog with
// its preview; manual entry shows the protocol form instead. Everything it shows comes from the
// state; pasted and typed texts are drawn as plain text.
FocusScope {
    id: body

    required property AddSheetState sheet
    signal closeRequested()

    implicitWidth: sheet.asDialog ? 520 : 360
    implicitHeight: column.implicitHeight + 32

    Accessible.role: Accessible.Dialog
    Accessible.name: title.text

    Connections {
        target: body.sheet
        function onCloseRequested() { body.closeRequested() }
    }

    Column {
        id: column
        x: 16
        y: 16
        width: body.width - 32
        spacing: 12

        Text {
            id: title
            objectName: "addTitle"
            width: parent.width
            text: body.sheet.manual && body.sheet.asDialog ? body.sheet.text("shellManual") : body.sheet.text("addSheetTitle")
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 18
            color: TolmarTokens.textPrimary
            horizontalAlignment: body.sheet.asDialog ? Text.AlignLeft : Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        Rectangle {
            visible: !body.sheet.manual
            width: parent.width
            height: Math.max(72, Math.min(input.implicitHeight + 16, 180))
            radius: 12
            color: TolmarTokens.dark ? Qt.rgba(0, 0, 0, 0.22) : Qt.rgba(0, 0, 0, 0.05)

            ScrollView {
                anchors.fill: parent
                anchors.margins: 8
                TextArea {
                    id: input
                    objectName: "addInput"
                    focus: true
                    text: body.sheet.input
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.WrapAnywhere
                    placeholderText: body.sheet.text("addAnyHint")
                    color: TolmarTokens.textPrimary
                    background: null
                    LayoutMirroring.enabled: false
                    horizontalAlignment: TextEdit.AlignLeft
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    Accessible.role: Accessible.EditableText
                    Accessible.name: body.sheet.text("addAnyHint")
                    onTextChanged: if (text !== body.sheet.input) body.sheet.setInput(text)
                    Keys.onPressed: function(event) {
                        const plain = (event.modifiers & (Qt.ControlModifier | Qt.ShiftModifier
                                                          | Qt.AltModifier | Qt.MetaModifier)) === 0
                        if (body.sheet.asDialog && plain
                                && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)) {
                            body.sheet.enter()
                            event.accepted = true
                        }
                    }
                }
            }
        }

        Text {
            id: verdict
            objectName: "addVerdict"
            visible: !body.sheet.manual && !body.sheet.asDialog && text.length > 0
            width: parent.width
            text: body.sheet.verdictText
            textFormat: Text.PlainText
            font.bold: true
            color: body.sheet.kind === "none" ? TolmarTokens.textFaint
                 : body.sheet.kind === "subLink" ? TolmarTokens.accentInk
                 : body.sheet.kind === "dns" ? TolmarTokens.warningTone : TolmarTokens.successTone
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            id: preview
            objectName: "addPreview"
            visible: !body.sheet.manual && body.sheet.asDialog
            width: parent.width
            text: body.sheet.previewHeadline.length > 0
                  ? body.sheet.previewHeadline + (body.sheet.previewDetail.length > 0 ? "  " + body.sheet.previewDetail : "")
                  : body.sheet.previewNotes.length > 0 ? body.sheet.previewNotes[0] : ""
            textFormat: Text.PlainText
            maximumLineCount: 2
            elide: Text.ElideRight
            wrapMode: Text.Wrap
            color: body.sheet.previewTone === "bad" ? TolmarTokens.pingBad
                 : body.sheet.previewTone === "warning" ? TolmarTokens.warningTone
                 : body.sheet.previewTone === "good" ? TolmarTokens.successTone : TolmarTokens.textFaint
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Repeater {
            model: body.sheet.manual ? [] : (body.sheet.asDialog
                                             ? (body.sheet.previewHeadline.length > 0 ? body.sheet.previewNotes : [])
                                             : body.sheet.noteTexts)
            delegate: Text {
                required property string modelData
                // qmllint disable unqualified
                width: column.width
                // qmllint enable unqualified
                text: modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: TolmarTokens.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        GlassButton {
            objectName: "addRefreshIt"
            visible: !body.sheet.manual && body.sheet.offersRefresh
            compact: true
            text: body.sheet.text("shellAddRefreshIt")
            onClicked: body.sheet.refreshIt()
        }

        TextField {
            objectName: "addSubName"
            visible: !body.sheet.manual && body.sheet.showsSubName
            width: parent.width
            text: body.sheet.subName
            placeholderText: body.sheet.text("name")
            horizontalAlignment: TextInput.AlignLeft
            Accessible.role: Accessible.EditableText
            Accessible.name: body.sheet.text("name")
            onTextEdited: body.sheet.setSubName(text)
        }

        Switch {
            objectName: "addSaveAsGroup"
            visible: !body.sheet.manual && body.sheet.groupable
            width: parent.width
            text: body.sheet.text("saveAsGroup")
            checked: body.sheet.saveAsGroup
            Accessible.role: Accessible.CheckBox
            Accessible.name: text
            Accessible.description: body.sheet.groupHint
            // A screen reader's toggle would flip the switch alone, not the sheet's choice.
            Accessible.onToggleAction: body.sheet.setSaveAsGroup(!body.sheet.saveAsGroup)
            Accessible.onPressAction: body.sheet.setSaveAsGroup(!body.sheet.saveAsGroup)
            onToggled: body.sheet.setSaveAsGroup(checked)
        }

        TextField {
            objectName: "addGroupName"
            visible: !body.sheet.manual && body.sheet.groupable && body.sheet.saveAsGroup
            width: parent.width
            text: body.sheet.groupName
            placeholderText: body.sheet.text("groupName")
            Accessible.role: Accessible.EditableText
            Accessible.name: body.sheet.text("groupName")
            onTextEdited: body.sheet.setGroupName(text)
        }

        Loader {
            active: body.sheet.manual && body.sheet.form !== null
            width: parent.width
            sourceComponent: AdvancedConfigForm {
                // qmllint disable unqualified
                formState: body.sheet.form as AdvancedConfigFormState
                // qmllint enable unqualified
            }
        }

        Text {
            objectName: "addMessage"
            visible: text.length > 0
            width: parent.width
            text: body.sheet.messageText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: body.sheet.asDialog ? TolmarTokens.pingBad : TolmarTokens.textSecondary
            horizontalAlignment: body.sheet.asDialog ? Text.AlignLeft : Text.AlignHCenter
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        Flow {
            width: parent.width
            spacing: 8
            GlassButton {
                objectName: "addPaste"
                visible: body.sheet.asDialog && !body.sheet.manual
                enabled: !body.sheet.busy
                compact: true
                text: body.sheet.text("shellPaste")
                onClicked: body.sheet.pasteInto()
            }
            GlassButton {
                objectName: "addQrImage"
                visible: body.sheet.asDialog && !body.sheet.manual
                enabled: !body.sheet.busy
                compact: true
                text: body.sheet.text("shellQrImage")
                onClicked: body.sheet.qrFromImage()
            }
            GlassButton {
                objectName: "addManual"
                visible: !body.sheet.manual
                enabled: !body.sheet.busy
                compact: true
                text: body.sheet.asDialog ? body.sheet.text("shellManual") : body.sheet.text("manualEntry")
                onClicked: body.sheet.setManual(true)
            }
            GlassButton {
                objectName: "addCancel"
                compact: true
                text: body.sheet.text("cancel")
                onClicked: body.sheet.manual ? body.sheet.setManual(false) : body.closeRequested()
            }
            GlassButton {
                objectName: "addSubmit"
                primary: true
                compact: true
                loading: body.sheet.busy
                enabled: body.sheet.manual ? !body.sheet.busy : body.sheet.canAdd
                text: body.sheet.manual ? body.sheet.text("save") : body.sheet.text("add")
                onClicked: body.sheet.manual ? body.sheet.saveManual() : body.sheet.submit()
            }
        }
    }
}
