import QtQuick
import QtQuick.Controls
import Harlix.Design
// qmllint disable unqualified deferred-property-id

// The body of every picker sheet of the settings: the title, an optional help line and one tile
// per choice, the current one checked. A theme look's tile leads with its swatch.
Item {
    id: body

    required property var sheet
    signal picked(string tileId)

    objectName: "settingsSheet"
    implicitHeight: card.height + 24
    width: parent ? parent.width : 0

    GlassCard {
        id: card
        x: 12
        y: 12
        width: parent.width - 24
        height: Math.min(content.implicitHeight + 24, 520)
        radius: 18

        Flickable {
            anchors.fill: parent
            anchors.margins: 12
            contentHeight: content.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: content
                width: parent.width
                spacing: 4

                Text {
                    objectName: "settingsSheetTitle"
                    width: parent.width
                    text: body.sheet ? body.sheet.title : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.bold: true
                    color: TolmarTokens.textPrimary
                    bottomPadding: 8
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    width: parent.width
                    visible: text.length > 0
                    text: body.sheet ? body.sheet.help : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: TolmarTokens.textSecondary
                    wrapMode: Text.Wrap
                }
                Repeater {
                    model: body.sheet ? body.sheet.tiles : []
                    onItemAdded: (index, item) => item.chosen.connect(body.picked)
                    delegate: RadioButton {
                        id: tile
                        required property var modelData
                        signal chosen(string tileId)
                        objectName: "settingsTile_" + modelData.id
                        width: content.width
                        padding: 12
                        focusPolicy: Qt.StrongFocus
                        // A radio button only so that a screen reader is told so (Qt 6.4's controls put their own
                        // role over the one set here); the model decides what is checked.
                        indicator: null
                        spacing: 0
                        autoExclusive: false
                        checked: modelData.checked
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: modelData.title
                        Accessible.description: modelData.subtitle
                        Accessible.checkable: true
                        Accessible.checked: modelData.checked
                        Accessible.onPressAction: chosen(modelData.id)
                        onClicked: chosen(modelData.id)
                        background: Rectangle {
                            radius: 12
                            color: tile.hovered ? TolmarTokens.selectedFill : "transparent"
                            border.width: tile.visualFocus ? 2 : 0
                            border.color: TolmarTokens.accent2
                        }
                        contentItem: Row {
                            spacing: 12
                            Rectangle {
                                id: swatch
                                visible: tile.modelData.swatch.length === 3
                                width: visible ? 34 : 0
                                height: 34
                                radius: 10
                                color: visible ? tile.modelData.swatch[0] : "transparent"
                                border.width: 1
                                border.color: TolmarTokens.hairline
                                anchors.verticalCenter: parent.verticalCenter
                                Rectangle {
                                    anchors.fill: parent
                                    anchors.margins: 5
                                    radius: 5
                                    color: swatch.visible ? tile.modelData.swatch[1] : "transparent"
                                    Rectangle {
                                        width: 8
                                        height: 8
                                        radius: 4
                                        x: parent.width - width - 3
                                        y: parent.height - height - 3
                                        color: swatch.visible ? tile.modelData.swatch[2] : "transparent"
                                    }
                                }
                            }
                            Column {
                                width: tile.availableWidth - swatch.width - check.width - 24
                                anchors.verticalCenter: parent.verticalCenter
                                Text {
                                    width: parent.width
                                    text: tile.modelData.title
                                    textFormat: Text.PlainText
                                    font.weight: Font.DemiBold
                                    color: TolmarTokens.textPrimary
                                    wrapMode: Text.Wrap
                                }
                                Text {
                                    width: parent.width
                                    visible: text.length > 0
                                    text: tile.modelData.subtitle
                                    textFormat: Text.PlainText
                                    font.pixelSize: 12
                                    color: TolmarTokens.textSecondary
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    wrapMode: Text.Wrap
                                }
                            }
                            Text {
                                id: check
                                text: tile.modelData.checked ? "\u2713" : ""
                                textFormat: Text.PlainText
                                width: 20
                                font.pixelSize: 18
                                color: TolmarTokens.accentInk
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                }
            }
        }
    }
}
