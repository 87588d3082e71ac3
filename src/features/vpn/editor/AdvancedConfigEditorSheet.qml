import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Vpn.Editor

// The editor sheet's body over its AdvancedConfigEditorState: the header with the kind badge,
// the Link, Form and JSON tabs, the preview bar, the status line, Cancel and Save. Every decision
// is the state's; this file only shows it and hands the user's actions over.
TolmarSheetCard {
    id: body
    objectName: "editorSheet"

    property AdvancedConfigEditorState sheetState: null
    readonly property bool ready: sheetState !== null
    // The card never grows past 92 % of the window; the pages take what the rest leaves.
    readonly property real pagesHeight: Math.max(160, (Window.height > 0 ? Window.height : 800) * 0.92 - 24
                                                      - 2 * padding - chrome.implicitHeight - 26)

    // Edits of the link or JSON text still on their way reach the model before any action.
    function commitEdits() {
        linkPage.commit()
        jsonPage.commit()
    }
    function act(action) {
        body.commitEdits()
        if (body.sheetState) action(body.sheetState)
    }
    function tr(key) {
        return body.sheetState ? body.sheetState.text(key) : ""
    }

    Connections {
        target: body.sheetState
        function onToast(text) {
            TolmarToast.show(body, text)
        }
    }

    // Header
    Item {
        width: parent.width
        height: 40
        Text {
            objectName: "editorTitle"
            anchors.left: parent.left
            anchors.right: badge.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: body.ready ? body.sheetState.title : ""
            color: TolmarTokens.textPrimary
            font.pixelSize: 18
            font.weight: Font.Bold
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Rectangle {
            id: badge
            objectName: "editorBadge"
            anchors.right: closeButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: badgeText.implicitWidth + 16
            height: 24
            radius: 12
            color: TolmarTokens.selectedFill
            Accessible.role: Accessible.StaticText
            Accessible.name: badgeText.text
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: body.ready ? body.sheetState.badge : ""
                color: TolmarTokens.accent
                font.pixelSize: 12
                font.weight: Font.Bold
                textFormat: Text.PlainText
                Accessible.ignored: true
            }
        }
        AdvancedConfigEditorChip {
            id: closeButton
            objectName: "editorClose"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            icon: "\u2715"
            iconOnly: true
            label: body.tr("close")
            onClicked: if (body.sheetState) body.sheetState.close()
        }
    }

    TabBar {
        id: tabs
        objectName: "editorTabs"
        width: parent.width
        currentIndex: body.ready ? body.sheetState.tab : 0
        background: null
        // The tab buttons reach the sheet by its id.
        // qmllint disable unqualified
        Repeater {
            model: ["cfgTabLink", "cfgTabForm", "cfgTabJson"]
            TabButton {
                id: tabButton
                required property string modelData
                required property int index
                objectName: "editorTab" + index
                text: body.tr(modelData)
                onClicked: body.act(s => s.setTab(index))
                Accessible.role: Accessible.PageTab
                Accessible.name: text
                Accessible.onPressAction: body.act(s => s.setTab(index))
                contentItem: Text {
                    text: tabButton.text
                    color: tabButton.checked ? TolmarTokens.accent : TolmarTokens.textSecondary
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                }
            }
        }
        // qmllint enable unqualified
    }
    Rectangle {
        width: parent.width
        height: 2
        color: TolmarTokens.hairline
        Rectangle {
            width: parent.width / 3
            height: 2
            x: tabs.currentIndex * width
            color: TolmarTokens.accent
            Behavior on x { NumberAnimation { duration: Motion.d(Motion.media, 180) } }
        }
    }

    Item {
        id: pages
        width: parent.width
        height: body.pagesHeight

        AdvancedConfigEditorLinkPage {
            id: linkPage
            anchors.fill: parent
            visible: body.ready && body.sheetState.tab === 0
            sheetState: body.sheetState
        }
        AdvancedConfigEditorFormPage {
            anchors.fill: parent
            visible: body.ready && body.sheetState.tab === 1
            sheetState: body.sheetState
        }
        AdvancedConfigEditorJsonPage {
            id: jsonPage
            anchors.fill: parent
            visible: body.ready && body.sheetState.tab === 2
            sheetState: body.sheetState
        }
    }

    Column {
        id: chrome
        width: parent.width
        spacing: 8
        topPadding: 8

        Rectangle { width: parent.width; height: 1; color: TolmarTokens.hairline }

        // Preview bar: the link Save would hand over; a tap outside the chips goes to the link.
        Item {
            objectName: "previewBar"
            width: parent.width
            height: 32
            TapHandler {
                onTapped: body.act(s => s.setTab(0))
            }
            Text {
                id: linkIcon
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: "\u26D3"
                font.pixelSize: 13
                Accessible.ignored: true
            }
            Text {
                objectName: "previewLine"
                anchors.left: linkIcon.right
                anchors.leftMargin: 6
                anchors.right: previewChips.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                text: body.ready ? body.sheetState.barText : "-"
                color: TolmarTokens.textSecondary
                font.family: "monospace"
                font.pixelSize: 12
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignLeft
                LayoutMirroring.enabled: false
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Row {
                id: previewChips
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                AdvancedConfigEditorChip {
                    objectName: "previewCopy"
                    icon: "\u2750"
                    iconOnly: true
                    label: body.tr("copy")
                    onClicked: body.act(s => s.copy("preview"))
                }
                AdvancedConfigEditorChip {
                    objectName: "previewQr"
                    icon: "\u25A6"
                    iconOnly: true
                    label: body.tr("showQr")
                    onClicked: body.act(s => s.openQr(body))
                }
            }
        }

        Text {
            objectName: "editorStatus"
            width: parent.width
            visible: text !== ""
            text: body.ready ? body.sheetState.status : ""
            color: TolmarTokens.warningTone
            font.pixelSize: 12
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Row {
            width: parent.width
            spacing: 12
            GlassButton {
                objectName: "editorCancel"
                width: (parent.width - parent.spacing) / 2
                compact: true
                text: body.tr("cancel")
                onClicked: if (body.sheetState) body.sheetState.close()
            }
            GlassButton {
                objectName: "editorSave"
                width: (parent.width - parent.spacing) / 2
                compact: true
                primary: true
                text: body.tr("save")
                onClicked: body.act(s => s.save())
            }
        }
    }
}
