import QtQuick
import QtQuick.Controls
import Harlix.Design

// The ping time-out: the seconds that will be stored over a slider from 2 to 20 in whole seconds,
// low on the left in every language. A drag shows its second and stores at its end; a change
// without a drag (keys, a screen reader) stores at once.
Column {
    id: row

    required property var screenItem
    readonly property var entry: screenItem.entry("pingTimeout")

    objectName: "settingsRow_pingTimeout"
    width: parent ? parent.width : 0
    topPadding: 14
    bottomPadding: 8
    spacing: 4

    Item {
        x: 16
        width: parent.width - 32
        height: header.implicitHeight
        Row {
            id: header
            spacing: 12
            Text {
                text: row.screenItem.iconOf("pingTimeout")
                textFormat: Text.PlainText
                font.pixelSize: 20
                color: TolmarTokens.accentInk
            }
            Text {
                text: row.entry.title
                textFormat: Text.PlainText
                font.weight: Font.DemiBold
                color: TolmarTokens.textPrimary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Text {
            objectName: "pingTimeoutValue"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: row.entry.value
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: TolmarTokens.textSecondary
        }
    }
    Text {
        x: 16 + 32
        width: parent.width - 64
        text: row.entry.subtitle
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: TolmarTokens.textSecondary
        wrapMode: Text.Wrap
    }
    Slider {
        id: slider
        objectName: "pingTimeoutSlider"
        x: 8
        width: parent.width - 16
        from: 2
        to: 20
        stepSize: 1
        snapMode: Slider.SnapAlways
        value: row.screenItem.model.pingSeconds
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: false
        Accessible.name: row.entry.title
        // Keys press the slider while they move it, so they store on their release like a drag;
        // a screen reader sets the value without pressing, which stores at once.
        onMoved: if (pressed) row.screenItem.model.drag(value)
        onValueChanged: if (!pressed && value !== row.screenItem.model.pingSeconds) row.screenItem.model.slide(value)
        onPressedChanged: if (!pressed) row.screenItem.model.release()
    }
}
