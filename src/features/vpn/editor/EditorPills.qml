import QtQuick
import Harlix.Design

// A row of choice pills, [{label, value, selected}], that scrolls sideways when wider than the
// form. A tap on any pill, the selected one too, asks for its value.
Flickable {
    id: row

    property var pills: []
    signal picked(string value)

    implicitHeight: pillRow.height
    contentWidth: pillRow.width
    contentHeight: pillRow.height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    Row {
        id: pillRow
        spacing: 6
        Repeater {
            model: row.pills
            // qmllint disable unqualified
            // An item rather than a button: the pill's checked state is the owner's, never its own.
            delegate: Item {
                id: pill
                required property var modelData
                readonly property bool selected: modelData.selected
                objectName: "pill_" + modelData.value
                implicitWidth: label.implicitWidth + 24
                implicitHeight: label.implicitHeight + 16
                width: implicitWidth
                height: implicitHeight

                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.label
                Accessible.checkable: true
                Accessible.checked: pill.selected
                Accessible.onPressAction: row.picked(pill.modelData.value)

                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    color: pill.selected ? Qt.rgba(TolmarTokens.accent.r, TolmarTokens.accent.g,
                                                   TolmarTokens.accent.b, 0.22)
                                         : TolmarTokens.glassFill
                    border.width: 1
                    border.color: pill.selected ? TolmarTokens.accent2 : TolmarTokens.hairline
                    // No animation at all without motion: the fill jumps.
                    Behavior on color {
                        enabled: Motion.d(Motion.media, 180) > 0
                        ColorAnimation { duration: Motion.d(Motion.media, 180) }
                    }
                    Behavior on border.color {
                        enabled: Motion.d(Motion.media, 180) > 0
                        ColorAnimation { duration: Motion.d(Motion.media, 180) }
                    }
                }
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: pill.modelData.label
                    textFormat: Text.PlainText
                    color: TolmarTokens.textPrimary
                    font.pixelSize: 12
                    font.weight: pill.selected ? Font.Bold : Font.DemiBold
                    Accessible.ignored: true
                }
                TapHandler {
                    onTapped: row.picked(pill.modelData.value)
                }
            }
            // qmllint enable unqualified
        }
    }
}
