import QtQuick
import Harlix.Design
import Harlix.Vpn.Editor

// The Form tab: the protocol form over the sheet's record, or the raw notice while the text is
// a hand-written outbound with no record.
Flickable {
    id: page

    property AdvancedConfigEditorState sheetState: null
    readonly property bool raw: sheetState !== null && sheetState.form === null

    function tr(key) {
        return page.sheetState ? page.sheetState.text(key) : ""
    }

    contentHeight: page.raw ? notice.implicitHeight : formHost.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    AdvancedConfigForm {
        id: formHost
        objectName: "formHost"
        visible: !page.raw
        width: page.width
        formState: page.sheetState ? page.sheetState.form : null
        // The keyboard's done key in a field is Save.
        onDone: if (page.sheetState) page.sheetState.save()
    }

    Column {
        id: notice
        objectName: "rawNotice"
        visible: page.raw
        width: page.width
        spacing: 10
        topPadding: 24
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "{ }"
            color: TolmarTokens.accent
            font.family: "monospace"
            font.pixelSize: 28
            font.weight: Font.Bold
            Accessible.ignored: true
        }
        Text {
            width: parent.width
            text: page.tr("cfgRawOnlyTitle")
            color: TolmarTokens.textPrimary
            font.pixelSize: 16
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            width: parent.width
            text: page.tr("cfgRawOnlyBody")
            color: TolmarTokens.textSecondary
            font.pixelSize: 13
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            GlassButton {
                objectName: "rawToJson"
                compact: true
                text: page.tr("cfgTabJson")
                onClicked: if (page.sheetState) page.sheetState.setTab(2)
            }
            GlassButton {
                objectName: "rawStartBlank"
                compact: true
                text: page.tr("cfgStartBlank")
                onClicked: if (page.sheetState) page.sheetState.startBlank()
            }
        }
    }
}
