import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Vpn.Editor

// The Link tab: the configuration's text with its copy and re-parse chips, and its name.
Flickable {
    id: page

    property AdvancedConfigEditorState sheetState: null

    // A link edit still on its way goes to the model before the sheet acts.
    function commit() {
        linkField.commit()
    }
    function tr(key) {
        return page.sheetState ? page.sheetState.text(key) : ""
    }

    contentHeight: column.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        width: page.width
        spacing: 8
        topPadding: 10

        Row {
            width: parent.width
            spacing: 6
            Text {
                width: parent.width - copyChip.width - reparseChip.width - 2 * parent.spacing
                anchors.verticalCenter: parent.verticalCenter
                text: page.tr("configLink")
                color: TolmarTokens.textSecondary
                font.pixelSize: 12
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
                Accessible.ignored: true
            }
            AdvancedConfigEditorChip {
                id: copyChip
                objectName: "linkCopy"
                icon: "\u2750"
                label: page.tr("copy")
                onClicked: {
                    page.commit()
                    if (page.sheetState) page.sheetState.copy("link")
                }
            }
            AdvancedConfigEditorChip {
                id: reparseChip
                objectName: "linkReparse"
                icon: "\u21BB"
                label: page.tr("cfgReparse")
                onClicked: {
                    page.commit()
                    if (page.sheetState) page.sheetState.reparse()
                }
            }
        }
        AdvancedConfigEditorCode {
            id: linkField
            objectName: "linkField"
            live: page.visible
            width: parent.width
            label: page.tr("configLink")
            hint: "vless:// vmess:// trojan:// ss:// hysteria2:// tuic:// anytls:// socks:// http:// ssh:// "
                  + "hysteria:// wireguard:// awg:// dns:// or JSON or [Interface]"
            source: page.sheetState ? page.sheetState.linkText : ""
            onEdited: text => { if (page.sheetState) page.sheetState.editLink(text) }
        }
        TextField {
            id: nameField
            objectName: "nameField"
            width: parent.width
            placeholderText: page.tr("name")
            text: page.sheetState ? page.sheetState.nameText : ""
            LayoutMirroring.enabled: false
            horizontalAlignment: TextInput.AlignLeft
            onTextChanged: if (page.sheetState && text !== page.sheetState.nameText) page.sheetState.editName(text)
            Accessible.role: Accessible.EditableText
            Accessible.name: page.tr("name")
        }
    }
}
