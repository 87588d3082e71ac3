import QtQuick
import QtQuick.Controls
import Harlix.Design

// One accent of the picker: a circle in the accent's lighter swatch colour, ringed and checked
// when selected.
Item {
    id: swatch

    required property int accent
    required property bool selected
    required property string label
    signal tapped()

    readonly property color fillColor: TolmarTokens.swatchColorsOf(accent)[1]
    readonly property int motion: Motion.d(Motion.media, 180)

    width: 36
    height: 36
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: swatch.tapped()
    ToolTip.visible: hover.hovered
    ToolTip.text: label

    Rectangle {
        objectName: "swatchCircle"
        anchors.fill: parent
        radius: 18
        color: swatch.fillColor
        border.width: 2.2
        border.color: swatch.selected ? TolmarTokens.textPrimary : "transparent"
        Behavior on color { ColorAnimation { duration: swatch.motion; easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1] } }
        Behavior on border.color { ColorAnimation { duration: swatch.motion; easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1] } }
    }
    Text {
        objectName: "swatchCheck"
        anchors.centerIn: parent
        visible: swatch.selected
        text: "\u2713"
        font.pixelSize: 18
        font.bold: true
        color: swatch.accent === 3 || swatch.accent === 4 ? "#FF1B1233" : "#FFFFFFFF"
        Accessible.ignored: true
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: swatch.tapped() }
}
