import QtQuick
import Harlix.Design
import Harlix.Vpn.Editor

// The JSON tab: the editable document with Apply and Revert, or, for a record, the engine's
// read-only view of it behind the two-segment switch.
Flickable {
    id: page

    property AdvancedConfigEditorState sheetState: null
    readonly property bool previewMode: sheetState !== null && sheetState.previewMode

    // A JSON edit still on its way goes to the model before the sheet acts.
    function commit() {
        jsonField.commit()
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
            objectName: "jsonSegment"
            visible: page.sheetState !== null && page.sheetState.hasConfig
            width: parent.width
            height: 32
            // The segments reach the page by its id.
            // qmllint disable unqualified
            Repeater {
                model: ["cfgJsonProfile", "cfgJsonSingbox"]
                Rectangle {
                    id: segment
                    required property string modelData
                    required property int index
                    readonly property bool chosen: page.sheetState !== null && page.sheetState.jsonView === index
                    objectName: "jsonSegment" + index
                    width: parent.width / 2
                    height: parent.height
                    radius: 10
                    color: chosen ? TolmarTokens.selectedFill : "transparent"
                    border.width: 1
                    border.color: TolmarTokens.hairline
                    Behavior on color { ColorAnimation { duration: Motion.d(Motion.media, 180) } }
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: segmentText.text
                    Accessible.checkable: true
                    Accessible.checked: chosen
                    Accessible.onPressAction: segment.choose()
                    function choose() {
                        page.commit()
                        if (page.sheetState) page.sheetState.setJsonView(segment.index)
                    }
                    Text {
                        id: segmentText
                        anchors.centerIn: parent
                        text: page.tr(segment.modelData)
                        color: segment.chosen ? TolmarTokens.accent : TolmarTokens.textSecondary
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        textFormat: Text.PlainText
                        Accessible.ignored: true
                    }
                    TapHandler {
                        onTapped: segment.choose()
                    }
                }
            }
            // qmllint enable unqualified
        }
        Row {
            width: parent.width
            spacing: 6
            Text {
                width: parent.width - jsonCopy.width - parent.spacing
                anchors.verticalCenter: parent.verticalCenter
                text: page.tr(page.previewMode ? "cfgSingboxNote" : "cfgJsonNote")
                color: TolmarTokens.textSecondary
                font.pixelSize: 12
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            AdvancedConfigEditorChip {
                id: jsonCopy
                objectName: "jsonCopy"
                icon: "\u2750"
                label: page.tr("copy")
                onClicked: {
                    page.commit()
                    if (page.sheetState) page.sheetState.copy("json")
                }
            }
        }
        AdvancedConfigEditorCode {
            objectName: "engineView"
            visible: page.previewMode
            live: page.visible && page.previewMode
            width: parent.width
            readOnly: true
            minLines: 10
            maxLines: 22
            label: page.tr("cfgJsonSingbox")
            source: page.previewMode ? page.sheetState.engineText : ""
        }
        AdvancedConfigEditorCode {
            id: jsonField
            objectName: "jsonField"
            live: page.visible && !page.previewMode
            visible: !page.previewMode
            width: parent.width
            minLines: 10
            maxLines: 22
            label: page.tr("cfgTabJson")
            error: page.sheetState ? page.sheetState.jsonError : ""
            source: page.sheetState ? page.sheetState.jsonText : ""
            onEdited: text => { if (page.sheetState) page.sheetState.editJson(text) }
        }
        Text {
            objectName: "jsonError"
            visible: !page.previewMode && text !== ""
            width: parent.width
            text: page.sheetState ? page.sheetState.jsonError : ""
            color: TolmarTokens.dangerTone
            font.pixelSize: 12
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            textFormat: Text.PlainText
            Accessible.ignored: true
        }
        Row {
            visible: !page.previewMode
            spacing: 6
            AdvancedConfigEditorChip {
                objectName: "jsonApply"
                icon: "\u2713"
                label: page.tr("cfgApply")
                onClicked: {
                    page.commit()
                    if (page.sheetState) page.sheetState.apply()
                }
            }
            AdvancedConfigEditorChip {
                objectName: "jsonRevert"
                icon: "\u21BA"
                label: page.tr("cfgRevert")
                onClicked: {
                    page.commit()
                    if (page.sheetState) page.sheetState.revert()
                }
            }
        }
    }
}
